/*
 * Reads a whole regular file of at most MaxSize bytes into memory through ReadableFile and hands
 * it out as one object, or turns what went wrong into a one-line message.
 */
#include "platform/MappedFile.h"

#include "platform/ReadableFile.h"

#include <cerrno>
#include <cstring>

namespace quillon {

Result<std::unique_ptr<MappedFile>> MappedFile::open(const std::string& path)
{
    ReadProblem problem;
    auto file = ReadableFile::open(path, problem);
    FileBytes bytes;
    if (file) {
        const auto failed = ReadableFile::readAll(file->fd(), MaxSize, bytes);
        if (!failed)
            return std::unique_ptr<MappedFile>(new MappedFile(std::move(bytes)));
        // A failed read lands in the same problem that a failed open fills, so one switch words
        // both.
        problem = *failed;
    }
    switch (problem.kind) {
    case ReadProblem::Folder:
        return Failure{std::strerror(EISDIR)};
    case ReadProblem::NotRegular:
        return Failure{"The file is not a regular file"};
    case ReadProblem::TooLarge:
        return Failure{"The file is too large (more than 1 GiB)"};
    case ReadProblem::System:
        break;
    }
    return Failure{std::strerror(problem.errorNumber)};
}

} // namespace quillon
