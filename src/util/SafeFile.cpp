#include "util/SafeFile.h"

#include "util/Error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace quillon {

namespace {

[[noreturn]] void cannotCreate(const std::string& path)
{
    throw Error(formatMessage("Cannot create file %s", {path}));
}

[[noreturn]] void cannotOpen(const std::string& path)
{
    throw Error(formatMessage("Cannot open file %s", {path}));
}

// The process's umask, read without changing it where the system tells it.
mode_t currentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
    }
    const mode_t m = ::umask(022);
    ::umask(m);
    return m;
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool writeAll(int fd, std::string_view bytes)
{
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Removes the temporary file unless it has been renamed into place.
class TempFile {
public:
    explicit TempFile(std::string name) : m_name(std::move(name)) {}
    ~TempFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_kept)
            ::unlink(m_name.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    bool create()
    {
        m_fd = ::mkostemp(m_name.data(), O_CLOEXEC);
        if (m_fd < 0)
            m_kept = true;  // nothing was made, nothing to remove
        return m_fd >= 0;
    }
    int fd() const { return m_fd; }
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }
    const std::string& name() const { return m_name; }
    void keep() { m_kept = true; }

private:
    std::string m_name;
    int m_fd = -1;
    bool m_kept = false;
};

} // namespace

void writeFileReplacing(const std::string& path, std::string_view bytes)
{
    if (path.empty())
        cannotCreate(path);

    // Replace the file a symbolic link names, not the link.
    std::string target = path;
    struct stat lst {};
    if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    // Renaming over a folder fails anyway; a device or pipe would be
    // replaced rather than written, so neither is accepted.
    if (exists && !S_ISREG(old.st_mode))
        cannotCreate(path);

    TempFile temp(folderOf(target) + "/.quillon-XXXXXX");
    if (!temp.create())
        cannotCreate(path);

    if (exists) {
        if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) && ::fchown(temp.fd(), old.st_uid, old.st_gid) != 0) {
            // Not allowed for an ordinary user: the new file stays ours.
        }
        if (::fchmod(temp.fd(), old.st_mode & 07777) != 0)
            cannotCreate(path);
    } else if (::fchmod(temp.fd(), 0666 & ~currentUmask()) != 0) {
        cannotCreate(path);
    }

    if (!writeAll(temp.fd(), bytes) || ::fsync(temp.fd()) != 0 || !temp.close())
        cannotCreate(path);
    if (::rename(temp.name().c_str(), target.c_str()) != 0)
        cannotCreate(path);
    temp.keep();

    // Make the rename itself durable; the file is in place either way.
    const int dir = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

bool fileExists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string readWholeFile(const std::string& path)
{
    // Non-blocking, so that opening a pipe cannot hang; only plain files
    // are read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        cannotOpen(path);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        cannotOpen(path);
    }
    std::string bytes;
    try {
        bytes.resize(static_cast<size_t>(st.st_size));
    } catch (const std::exception&) {
        ::close(fd);
        cannotOpen(path);
    }
    // The file may change size meanwhile: read what is there now.
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            cannotOpen(path);
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    return bytes;
}

} // namespace quillon
