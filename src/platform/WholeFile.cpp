/*
 * Opens a path through ReadableFile, reads it whole into memory up to MaxSize and wraps the bytes
 * in a WholeFile.
 */
#include "platform/WholeFile.h"

#include "platform/ReadableFile.h"

#include <cerrno>
#include <cstring>

namespace quillon {

Result<std::unique_ptr<WholeFile>> WholeFile::open(const std::string& path)
{
    ReadProblem problem;
    auto file = ReadableFile::open(path, problem);
    FileBytes bytes;
    if (file) {
        const auto failed = ReadableFile::readAll(file->fd(), MaxSize, bytes);
        if (!failed)
            return std::unique_ptr<WholeFile>(new WholeFile(std::move(bytes)));
        // A failed open and a failed read share the return below.
        problem = *failed;
    }
    return readFailure(problem, path, "The file is too large (more than 1 GiB)");
}

} // namespace quillon
