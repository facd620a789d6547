#include "platform/ReadableFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace quillon {

std::optional<ReadableFile> ReadableFile::open(const std::string& path, ReadProblem& problem)
{
    // O_NONBLOCK: opening a FIFO would otherwise wait for a writer. It has no
    // effect on regular files, the only kind read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        problem = {ReadProblem::System, errno};
        return std::nullopt;
    }
    return ReadableFile(fd);
}

ReadableFile::~ReadableFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int ReadableFile::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

std::optional<ReadProblem> ReadableFile::check(int fd, uint64_t maxSize, struct stat& facts)
{
    if (::fstat(fd, &facts) != 0)
        return ReadProblem{ReadProblem::System, errno};
    if (S_ISDIR(facts.st_mode))
        return ReadProblem{ReadProblem::Folder, EISDIR};
    if (!S_ISREG(facts.st_mode))
        return ReadProblem{ReadProblem::NotRegular, 0};
    if (static_cast<uint64_t>(facts.st_size) > maxSize)
        return ReadProblem{ReadProblem::TooLarge, 0};
    return std::nullopt;
}

std::optional<ReadProblem> ReadableFile::readAll(int fd, uint64_t maxSize, std::string& out, struct stat* facts)
{
    struct stat seen {};
    if (auto problem = check(fd, maxSize, seen))
        return problem;
    if (facts)
        *facts = seen;
    // One byte more than the file holds, so that its end shows without
    // growing the buffer.
    try {
        out.resize(static_cast<size_t>(seen.st_size) + 1);
    } catch (const std::bad_alloc&) {
        return ReadProblem{ReadProblem::System, ENOMEM};
    }
    size_t got = 0;
    for (;;) {
        if (got == out.size()) {
            try {
                out.resize(std::min<uint64_t>(uint64_t(out.size()) * 2, maxSize + 1));
            } catch (const std::bad_alloc&) {
                return ReadProblem{ReadProblem::System, ENOMEM};
            }
        }
        const ssize_t n = ::pread(fd, out.data() + got, out.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return ReadProblem{ReadProblem::System, errno};
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
        if (uint64_t(got) > maxSize)
            return ReadProblem{ReadProblem::TooLarge, 0};
    }
    out.resize(got);
    return std::nullopt;
}

} // namespace quillon
