#pragma once
// Whole-file writing for the files the user names.
//
// Writing never touches the target until the new content is complete: the
// bytes go to an unnamed file in the target's folder (O_TMPFILE), which is
// given a name only once it is whole and then renamed over the target. A
// process killed on the way leaves no copy behind, since an unnamed file
// vanishes with its last descriptor. Where the file system has no unnamed
// files, a hidden temporary file ".quillon-XXXXXX" takes its place. A failure
// at any step (no permission, a full disk, a folder of that name) leaves an
// old file of that name as it was, and no temporary file.

#include "util/Result.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace quillon {

// What a finished replaceFileContents promises about a crash of the system
// (not of the process: the rename alone makes the old file or the new one
// whole for every reader, at any moment).
enum class Durability {
    // The new file and its folder are flushed to the disk before returning,
    // so the new content survives a power cut (package sources).
    Flushed,
    // No flush, as Wine saves its registry: after a power cut the file may
    // be the old one. Far cheaper for a large file written often.
    RenameOnly,
};

// Whether replaceFileContents may create the file.
enum class Existing { MayCreate, MustExist };

// Makes bytes the complete content of the file path, replacing a file of
// that name; false on any failure. A symbolic link is followed (a dangling
// one too), so the file it names is written and the link stays. An existing
// file keeps its permission bits, its owner and its group where the system
// allows; a new one gets 0666 less the umask. A file that the user may not
// write is refused: one without any write permission bit (read-only, which
// binds even the superuser, as a read-only file does on Windows), or one that
// the process's rights do not let it write. Anything but a plain file of that
// name is refused too.
bool replaceFileContents(const std::string& path, std::string_view bytes, Durability durability,
                         Existing existing = Existing::MayCreate);

// replaceFileContents with the new file flushed to the disk
// (Durability::Flushed). Fails with "Cannot create file %s" (path as given).
Status writeFileReplacing(const std::string& path, std::string_view bytes);

// True when path names an existing file; a folder of that name does not
// count.
bool fileExists(const std::string& path);

} // namespace quillon
