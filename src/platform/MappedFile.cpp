#include "platform/MappedFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {

Result<std::unique_ptr<MappedFile>> MappedFile::open(const std::string& path)
{
    // O_NONBLOCK: opening a FIFO would otherwise wait for a writer. It has no
    // effect on regular files, the only kind mapped below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return Failure{std::strerror(errno)};
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return Failure{std::strerror(e)};
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return Failure{std::strerror(EISDIR)};
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return Failure{"The file is not a regular file"};
    }
    const size_t size = static_cast<size_t>(st.st_size);
    if (size == 0) {
        ::close(fd);
        return std::unique_ptr<MappedFile>(new MappedFile(nullptr, 0));
    }
    void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    const int e = errno;
    ::close(fd);
    if (p == MAP_FAILED)
        return Failure{std::strerror(e)};
    return std::unique_ptr<MappedFile>(new MappedFile(static_cast<const uint8_t*>(p), size));
}

MappedFile::~MappedFile()
{
    if (m_data)
        munmap(const_cast<uint8_t*>(m_data), m_size);
}

} // namespace quillon
