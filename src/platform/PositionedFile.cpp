/*
 * Serves ranges of an open file on demand without loading it whole. bytes looks for the range in
 * m_chunks, and otherwise has readAt fetch it, widened to a block, and keeps it; readInto skips
 * that cache and fills the caller's buffer directly.
 */
#include "platform/PositionedFile.h"

#include "platform/ReadableFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {

namespace {

// Small ranges are read as a block of at least this size.
constexpr uint64_t kBlock = 4096;

} // namespace

Result<std::unique_ptr<PositionedFile>> PositionedFile::open(const std::string& path, uint64_t maxSize)
{
    ReadProblem problem;
    auto file = ReadableFile::open(path, problem);
    if (file) {
        struct stat st {};
        const auto refused = ReadableFile::check(file->fd(), maxSize, st);
        if (!refused)
            return std::unique_ptr<PositionedFile>(
                new PositionedFile(file->release(), static_cast<uint64_t>(st.st_size), path));
        problem = *refused;
    }
    return readFailure(problem, path, "The file is too large");
}

PositionedFile::~PositionedFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::optional<ByteView> PositionedFile::bytes(uint64_t off, uint64_t len) const
{
    if (!has(off, len))
        return std::nullopt;
    if (len == 0)
        return ByteView();
    for (const Chunk& c : m_chunks)
        if (off >= c.offset && off - c.offset <= c.size && len <= c.size - (off - c.offset))
            return ByteView(c.data.get() + (off - c.offset), len);

    // Near the end the block shrinks to what is left: 16 bytes at 10000 in a file of 12000 fetch
    // 2000, not 4096.
    const uint64_t want = std::max(len, std::min(kBlock, m_size - off));
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[want]);
    if (!data)
        return std::nullopt;
    int errorNumber = 0;
    const uint64_t got = readAt(off, data.get(), want, errorNumber);
    // A short read still serves if it covers len; the chunk records got, not want, so later hits
    // stay within the bytes really read.
    if (got < len)
        return std::nullopt;
    m_chunks.push_back({off, got, std::move(data)});
    return ByteView(m_chunks.back().data.get(), len);
}

Result<size_t> PositionedFile::readInto(uint64_t off, void* into, size_t n) const
{
    // Reaching the end early is no error and returns the smaller count.
    int errorNumber = 0;
    const size_t got = readAt(off, static_cast<uint8_t*>(into), n, errorNumber);
    if (errorNumber != 0)
        return readFailure({ReadProblem::System, errorNumber}, m_path, "");
    return got;
}

size_t PositionedFile::readAt(uint64_t off, uint8_t* into, size_t n, int& errorNumber) const
{
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(m_fd, into + got, n - got, static_cast<off_t>(off + got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            errorNumber = errno;
        // Zero means end of file and leaves errorNumber alone, so the caller must set it to 0
        // first.
        if (r <= 0)
            break;
        got += static_cast<size_t>(r);
    }
    return got;
}

} // namespace quillon
