/*
 * Opens files read-only, checks them with fstat and reads them whole under a size limit. One
 * template loop serves both kinds of output through small buffer adapters, one over a std::string
 * and one over an uncleared block. The size from fstat only sets the first buffer: the loop goes
 * on until a read gives no bytes, so a file that changes length is still read to its end. Problems
 * travel as ReadProblem values, which readFailure turns into text.
 */
#include "platform/ReadableFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace quillon {

void FileBlockFree::operator()(uint8_t* p) const noexcept
{
    // free suits both sources of a block, malloc and posix_memalign.
    std::free(p);
}

FileBlock allocateFileBlock(size_t n)
{
    constexpr size_t largePage = size_t(2) << 20;
    // malloc(0) may give null, which callers would take for lack of memory, so at least one byte
    // is asked for.
    if (n < largePage)
        return FileBlock(static_cast<uint8_t*>(std::malloc(std::max<size_t>(n, 1))));
    // Rounds up to whole large pages: 3 MiB becomes 4 MiB, while exactly 2 MiB stays. For n close
    // to the top of size_t the sum wraps and the result falls below n, which the next test
    // catches.
    const size_t rounded = (n + largePage - 1) / largePage * largePage;
    if (rounded < n)
        return nullptr;
    void* p = nullptr;
    if (posix_memalign(&p, largePage, rounded) != 0)
        return nullptr;
    // Only advice: where the system has no large pages, nothing changes.
    (void)madvise(p, rounded, MADV_HUGEPAGE);
    return FileBlock(static_cast<uint8_t*>(p));
}

namespace {

std::string readProblemText(const ReadProblem& problem, const char* tooLarge)
{
    switch (problem.kind) {
    case ReadProblem::Folder:
        return std::strerror(EISDIR);
    case ReadProblem::NotRegular:
        return "The file is not a regular file";
    case ReadProblem::TooLarge:
        return tooLarge;
    case ReadProblem::System:
        break;
    }
    return std::strerror(problem.errorNumber);
}

} // namespace

Failure readFailure(const ReadProblem& problem, const std::string& path, const char* tooLarge)
{
    return Failure(ErrorKind::FileAccess, readProblemText(problem, tooLarge)).inFile(path);
}

std::optional<ReadableFile> ReadableFile::open(const std::string& path, ReadProblem& problem)
{
    // O_NONBLOCK: opening a FIFO would otherwise wait for a writer. It has no
    // effect on regular files, the only kind read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // errno is saved at once, before another call can change it.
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
    // With -1 here the destructor leaves the descriptor open; closing it is now the caller's duty.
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
    // A file of exactly maxSize bytes passes.
    if (static_cast<uint64_t>(facts.st_size) > maxSize)
        return ReadProblem{ReadProblem::TooLarge, 0};
    return std::nullopt;
}

namespace {

// The read loop for either kind of buffer. Buffer gives size(), data() and
// grow(n), which keeps the bytes read so far.
template <class Buffer>
std::optional<ReadProblem> readInto(int fd, uint64_t maxSize, Buffer& buffer, struct stat* facts)
{
    struct stat seen {};
    if (auto problem = ReadableFile::check(fd, maxSize, seen))
        return problem;
    // Copied only once the check has passed, so a refused file leaves the caller's facts
    // untouched.
    if (facts)
        *facts = seen;
    // One byte more than the file holds, so that its end shows without
    // growing the buffer.
    if (!buffer.grow(static_cast<size_t>(seen.st_size) + 1))
        return ReadProblem{ReadProblem::System, ENOMEM};
    size_t got = 0;
    for (;;) {
        // Reached with a full buffer when the file has grown. With 10 bytes at fstat and a limit
        // of 15, the buffer goes from 11 to 16 bytes, not 22: the one byte above the limit is
        // enough to show that the file is too large.
        if (got == buffer.size() && !buffer.grow(std::min<uint64_t>(uint64_t(got) * 2, maxSize + 1)))
            return ReadProblem{ReadProblem::System, ENOMEM};
        // The buffer has room left here, so a result of 0 can only mean the end of the file. The
        // explicit offset leaves the descriptor's own position alone.
        const ssize_t n = ::pread(fd, buffer.data() + got, buffer.size() - got, static_cast<off_t>(got));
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
    buffer.shrink(got);
    return std::nullopt;
}

struct StringBuffer {
    std::string& s;
    size_t size() const { return s.size(); }
    char* data() { return s.data(); }
    bool grow(size_t n)
    {
        // Turns the exception into false, so that running out of memory is reported as ENOMEM for
        // either buffer.
        try {
            s.resize(n);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    void shrink(size_t n) { s.resize(n); }
};

// Keeps the allocated length apart from FileBytes::size, which stays 0 until shrink records the
// bytes really read.
struct BytesBuffer {
    FileBytes& b;
    size_t capacity = 0;
    size_t size() const { return capacity; }
    uint8_t* data() { return b.data.get(); }
    bool grow(size_t n)
    {
        FileBlock bigger = allocateFileBlock(n);
        if (!bigger)
            return false;
        if (b.data && capacity)
            std::memcpy(bigger.get(), b.data.get(), std::min(capacity, n));
        // Frees the old block, so it must come after the copy.
        b.data = std::move(bigger);
        capacity = n;
        return true;
    }
    void shrink(size_t n) { b.size = n; }
};

} // namespace

std::optional<ReadProblem> ReadableFile::readAll(int fd, uint64_t maxSize, std::string& out, struct stat* facts)
{
    StringBuffer buffer{out};
    return readInto(fd, maxSize, buffer, facts);
}

std::optional<ReadProblem> ReadableFile::readAll(int fd, uint64_t maxSize, FileBytes& out, struct stat* facts)
{
    // Drops what out held before, so a failed read never leaves an earlier file's size behind.
    out = FileBytes{};
    BytesBuffer buffer{out};
    return readInto(fd, maxSize, buffer, facts);
}

} // namespace quillon
