#pragma once
// What the file system tells about a file without reading its content.
//
// The facts come from one statx call on the opened file: size (all 64
// bits), modified, created (the birth time; where the file system records
// none, the status-change time), last access, link count. A file that
// cannot be opened for reading, or that is not a regular file, has no facts.

#include "util/TimeText.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quillon {

struct PackageFileFacts {
    uint64_t size = 0;
    FileTime modified;
    FileTime created;
    FileTime lastAccess;
    uint64_t links = 0;
};

// The facts of the file at a Unix path; nullopt when it cannot be opened.
std::optional<PackageFileFacts> readFileFacts(const std::string& path);

// True when path names a regular file (a symbolic link is followed).
bool isRegularFile(const std::string& path);

} // namespace quillon
