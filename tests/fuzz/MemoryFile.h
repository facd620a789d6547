#pragma once
// The fuzz targets that read through a file path get their input as a file
// in memory (memfd): one per process, its content replaced at every input.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace quillon::fuzz {

// Makes data the whole content of the memory file and gives its path.
inline const std::string& memoryFileWith(const uint8_t* data, size_t size)
{
    static int fd = -1;
    static const std::string path = [] {
        fd = memfd_create("quillon-fuzz", MFD_CLOEXEC);
        if (fd < 0)
            std::abort();
        return "/proc/self/fd/" + std::to_string(fd);
    }();
    if (ftruncate(fd, 0) != 0 || (size && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)))
        std::abort();
    return path;
}

} // namespace quillon::fuzz
