#include "platform/MappedFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {

namespace {

// Closes the descriptor on every way out of open().
struct FileDescriptor {
    int fd;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

Result<std::unique_ptr<MappedFile>> MappedFile::open(const std::string& path)
{
    // O_NONBLOCK: opening a FIFO would otherwise wait for a writer. It has no
    // effect on regular files, the only kind read below.
    const FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0)
        return Failure{std::strerror(errno)};
    struct stat st {};
    if (fstat(file.fd, &st) != 0)
        return Failure{std::strerror(errno)};
    if (S_ISDIR(st.st_mode))
        return Failure{std::strerror(EISDIR)};
    if (!S_ISREG(st.st_mode))
        return Failure{"The file is not a regular file"};
    if (static_cast<uint64_t>(st.st_size) > MaxSize)
        return Failure{"The file is too large (more than 1 GiB)"};
    const size_t size = static_cast<size_t>(st.st_size);
    if (size == 0)
        return std::unique_ptr<MappedFile>(new MappedFile(nullptr, 0));

    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size]);
    if (!data)
        return Failure{std::strerror(ENOMEM)};
    // The file may be shortened while it is read: keep what was there. Bytes
    // added meanwhile are not read; the size is the one at opening.
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(file.fd, data.get() + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Failure{std::strerror(errno)};
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return std::unique_ptr<MappedFile>(new MappedFile(std::move(data), got));
}

} // namespace quillon
