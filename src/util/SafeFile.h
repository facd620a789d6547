#pragma once
// Whole-file reading and writing for the files the user names.
//
// Writing never touches the target until the new content is safely on disk:
// the bytes go to a temporary file in the target's folder, which is then
// renamed over the target. A failure at any step (no permission, a full
// disk, a folder of that name) removes the temporary file and leaves an old
// file of that name as it was.

#include <cstddef>
#include <string>
#include <string_view>

namespace quillon {

// Makes bytes the complete content of the file path, replacing a file of
// that name. An existing file keeps its permission bits (and, where the
// system allows, its owner); a new one gets 0666 less the umask. A symbolic
// link is followed, so the file it names is replaced and the link stays.
// Throws quillon::Error "Cannot create file %s" with path as given.
void writeFileReplacing(const std::string& path, std::string_view bytes);

// True when path names an existing file; a folder of that name does not
// count.
bool fileExists(const std::string& path);

// The whole content of a plain file, read into memory (so that another
// program shortening the file meanwhile cannot disturb the reader). Other
// programs may go on reading and writing the file.
// Throws quillon::Error "Cannot open file %s" with path as given, also for a
// folder or anything else that is not a plain file.
std::string readWholeFile(const std::string& path);

} // namespace quillon
