#pragma once
// A file read piecewise: each range a reader asks for is read with a
// positioned read when it is first needed, so probing a large file costs only
// the bytes that are looked at. Small ranges are read in blocks and kept, so
// neighbouring small reads (headers, directory entries) share one system call.
// The size is the one at opening; a range the file no longer holds (it was
// shortened meanwhile) reads as outside the file. A reader that keeps its own
// window over a file too large to keep reads into it with readInto, which
// keeps nothing.

#include "platform/ByteSource.h"
#include "util/Result.h"

#include <memory>
#include <string>
#include <vector>

namespace quillon {

class PositionedFile final : public ByteSource {
public:
    // Fails like WholeFile::open: the system's text for the error, "Is a
    // directory", "The file is not a regular file", or "The file is too large"
    // when the file is larger than maxSize.
    static Result<std::unique_ptr<PositionedFile>> open(const std::string& path, uint64_t maxSize);
    ~PositionedFile() override;
    PositionedFile(const PositionedFile&) = delete;
    PositionedFile& operator=(const PositionedFile&) = delete;

    uint64_t size() const override { return m_size; }
    std::optional<ByteView> bytes(uint64_t off, uint64_t len) const override;

    // Reads up to n bytes from off into the caller's buffer, now, and keeps
    // nothing. Gives how many were read: fewer than n where the file ends
    // (also when it was shortened since it was opened). Fails, of kind
    // FileAccess with the system's text, when the system cannot read it.
    Result<size_t> readInto(uint64_t off, void* into, size_t n) const;

private:
    PositionedFile(int fd, uint64_t size, std::string path) : m_fd(fd), m_size(size), m_path(std::move(path)) {}
    // Reads as readInto does; errorNumber is set when the system failed.
    size_t readAt(uint64_t off, uint8_t* into, size_t n, int& errorNumber) const;
    struct Chunk {
        uint64_t offset;
        uint64_t size;
        std::unique_ptr<uint8_t[]> data;
    };
    int m_fd;
    uint64_t m_size;
    std::string m_path;
    mutable std::vector<Chunk> m_chunks;
};

} // namespace quillon
