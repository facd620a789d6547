#include "util/SafeFile.h"

#include "util/Error.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <utility>

namespace quillon {

namespace {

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

// The file that writing to path reaches: symbolic links followed one by one,
// a relative target taken from the link's folder. The last name need not
// exist, so a dangling link gives the file it would create. nullopt for a
// loop of links.
std::optional<std::string> followLinks(std::string path)
{
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || size_t(n) >= target.size())
            return std::nullopt;
        target.resize(size_t(n));
        path = target.front() == '/' ? target : folderOf(path) + "/" + target;
    }
    return std::nullopt;
}

// A name ".quillon-" and six random letters or digits, in folder.
std::string temporaryName(const std::string& folder)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6] = {};
    if (::getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) {
        // Unlikely; the clock still makes the name differ from the last one.
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        for (size_t i = 0; i < sizeof random; ++i)
            random[i] = static_cast<unsigned char>(now.tv_nsec >> (5 * i));
    }
    std::string name = folder + "/.quillon-";
    for (unsigned char r : random)
        name += letters[r % (sizeof letters - 1)];
    return name;
}

// The new content's file before it replaces the target: unnamed where the
// file system allows (nothing is left if the process dies), else a hidden
// named file. Closes the file and removes a named one unless it was renamed
// into place.
class NewFile {
public:
    explicit NewFile(std::string folder) : m_folder(std::move(folder)) {}
    ~NewFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_name.empty())
            ::unlink(m_name.c_str());
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    bool create()
    {
        m_fd = ::open(m_folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (m_fd >= 0)
            return true;
        // Kernels and file systems without unnamed files say so in one of
        // these ways; anything else (no rights, no such folder) is final.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return false;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = temporaryName(m_folder);
            m_fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (m_fd >= 0) {
                m_name = std::move(name);
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    int fd() const { return m_fd; }

    // Closes the file and gives it the name target, replacing the file there.
    bool moveTo(const std::string& target)
    {
        if (m_name.empty() && !giveName())
            return false;
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0 || ::rename(m_name.c_str(), target.c_str()) != 0)
            return false;
        m_name.clear();
        return true;
    }

private:
    // Links the unnamed file under a temporary name: a link cannot replace
    // an existing name, so the rename that follows does that. The file
    // carries a name only for the moment between the two calls.
    bool giveName()
    {
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = temporaryName(m_folder);
            int r = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
            // Without /proc, the descriptor itself (needs more rights).
            if (r != 0 && errno == ENOENT)
                r = ::linkat(m_fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
            if (r == 0) {
                m_name = std::move(name);
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    std::string m_folder;
    std::string m_name; // the file's name while it has one
    int m_fd = -1;
};

// True when the user may not write the existing file st at path: it has no
// write permission bit at all (read-only), or this process may not write it.
bool refusesWrites(const std::string& path, const struct stat& st)
{
    return (st.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
}

// Gives the new file fd the old file's owner and group, where the system
// allows it; an ordinary user can keep at least a group that is one of his.
void keepOwner(int fd, const struct stat& old)
{
    struct stat now {};
    if (::fstat(fd, &now) != 0 || (now.st_uid == old.st_uid && now.st_gid == old.st_gid))
        return;
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && now.st_gid != old.st_gid) {
        [[maybe_unused]] const int ignored = ::fchown(fd, uid_t(-1), old.st_gid);
    }
}

} // namespace

bool replaceFileContents(const std::string& path, std::string_view bytes, Durability durability, Existing existing)
{
    if (path.empty())
        return false;
    // A symbolic link stays: the file it names is written.
    const std::optional<std::string> resolved = followLinks(path);
    if (!resolved)
        return false;
    const std::string& target = *resolved;

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (!exists && existing == Existing::MustExist)
        return false;
    // Renaming over a folder fails anyway; a device or pipe would be
    // replaced rather than written, so neither is accepted.
    if (exists && (!S_ISREG(old.st_mode) || refusesWrites(target, old)))
        return false;

    const std::string folder = folderOf(target);
    NewFile file(folder);
    if (!file.create())
        return false;
    if (exists) {
        keepOwner(file.fd(), old);
        // After the owner: a change of owner clears the set-id bits.
        if (::fchmod(file.fd(), old.st_mode & 07777) != 0)
            return false;
    } else if (::fchmod(file.fd(), 0666 & ~currentUmask()) != 0) {
        return false;
    }
    if (!writeAll(file.fd(), bytes) || (durability == Durability::Flushed && ::fsync(file.fd()) != 0))
        return false;
    if (!file.moveTo(target))
        return false;

    if (durability == Durability::Flushed) {
        // Make the rename itself durable; the file is in place either way.
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    return true;
}

Status writeFileReplacing(const std::string& path, std::string_view bytes)
{
    if (!replaceFileContents(path, bytes, Durability::Flushed))
        return Failure(ErrorKind::FileAccess, formatMessage("Cannot create file %s", {path})).inFile(path);
    return {};
}

bool fileExists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

} // namespace quillon
