/*
 * Lays out a small Wine prefix on disk, with drive links, registry files and any other files a
 * test needs, and can imitate a running wineserver by holding its lock. ServerLock derives the
 * server folder from the device and inode of the prefix folder, so the prefix must exist first and
 * stay in place while the lock is held. The lock is held either by this process or by a forked
 * child, and the destructor releases it before deleting what was made.
 */
#include "support/TempPrefix.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillon::test {

// A file that can't be opened gives an empty string, the same as an empty file.
std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeWholeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

TempPrefix::TempPrefix(WinePrefix::Arch arch) : m_arch(arch)
{
    QDir d(m_dir.path());
    d.mkpath(QStringLiteral("drive_c/windows/system32"));
    if (arch == WinePrefix::Arch::Win64)
        d.mkpath(QStringLiteral("drive_c/windows/syswow64"));
    d.mkpath(QStringLiteral("dosdevices"));
    // The first target is relative to dosdevices, the folder holding the link, so it leads to this
    // prefix's own drive_c.
    if (::symlink("../drive_c", path("dosdevices/c:").c_str()) != 0 ||
        ::symlink("/", path("dosdevices/z:").c_str()) != 0)
        throw std::runtime_error("cannot make the drive links of " + folder());
}

std::string TempPrefix::folder() const
{
    return m_dir.path().toStdString();
}

// The file itself needs doubled backslashes, hence four in each literal.
std::string TempPrefix::header(bool user) const
{
    return std::string("WINE REGISTRY Version 2\n;; All keys relative to ") +
           (user ? "REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000" : "REGISTRY\\\\Machine") +
           "\n\n#arch=" + (m_arch == WinePrefix::Arch::Win64 ? "win64" : "win32") + "\n";
}

// Replaces the whole file, so all keys must be joined into one call.
void TempPrefix::writeUserReg(const std::string& keys) const
{
    writeWholeFile(path("user.reg"), header(true) + keys);
}

void TempPrefix::writeSystemReg(const std::string& keys) const
{
    writeWholeFile(path("system.reg"), header(false) + keys);
}

// Escapes backslashes in the key path only: Software\Wine becomes [Software\\Wine]. The lines are
// written as given, so their values must already be escaped.
std::string TempPrefix::key(const std::string& keyPath, std::initializer_list<std::string> lines)
{
    std::string escaped;
    for (char c : keyPath)
        escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    std::string out = "\n[" + escaped + "] 1700000000\n#time=1d9a1b2c3d4e5f6\n";
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

void TempPrefix::writeFile(const std::string& relative, const std::string& bytes) const
{
    const QString full = QString::fromStdString(path(relative));
    QDir().mkpath(QFileInfo(full).path());
    writeWholeFile(full.toStdString(), bytes);
}

std::string TempPrefix::readFile(const std::string& relative) const
{
    return readWholeFile(path(relative));
}

ServerLock::ServerLock(const WinePrefix& prefix, bool debianForm, bool inChild)
{
    // Together with the process id, the counter gives each lock of this form its own folder name.
    static std::atomic<int> counter{0};
    std::string parent;
    if (debianForm) {
        const std::string name = "quillon-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        writeWholeFile(prefix.folder() + "/wineserver", name + "\n");
        parent = "/tmp/" + name;
    } else {
        parent = "/tmp/.wine-" + std::to_string(::getuid());
    }
    // Remembers whether the parent is new, so that a folder which already existed is not removed
    // later.
    const bool madeParent = ::mkdir(parent.c_str(), 0700) == 0;
    struct stat st {};
    if (::stat(prefix.folder().c_str(), &st) != 0)
        return;
    char leaf[64];
    // Both numbers are in hex: device 0x801 and inode 0x1234 give /server-801-1234.
    std::snprintf(leaf, sizeof leaf, "/server-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    const std::string server = parent + leaf;
    ::mkdir(server.c_str(), 0700);
    m_madeFolder = madeParent ? parent : server;
    m_lockFile = server + "/lock";
    const int fd = ::open(m_lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    if (!inChild) {
        // An open-file-description lock also conflicts with other opens in this same process,
        // unlike an ordinary one. It lasts while m_fd is open.
        if (::fcntl(fd, F_OFD_SETLK, &fl) == 0)
            m_fd = fd;
        else
            ::close(fd);
        return;
    }
    int ready[2];
    if (::pipe(ready) != 0) {
        ::close(fd);
        return;
    }
    // Ordinary record locks belong to a process and are not inherited through fork, so the child
    // must take the lock itself.
    const pid_t child = ::fork();
    if (child == 0) {
        const char ok = ::fcntl(fd, F_SETLK, &fl) == 0 ? 1 : 0;
        [[maybe_unused]] const ssize_t n = ::write(ready[1], &ok, 1);
        // The child must never return into the test code; it keeps the lock until it is killed.
        for (;;)
            ::pause();
    }
    ::close(fd);
    ::close(ready[1]);
    char ok = 0;
    // The parent waits for the child's answer, so the lock is in place once the constructor
    // returns. With its own write end closed, a child that dies early gives end of file instead of
    // a hang.
    if (child > 0 && ::read(ready[0], &ok, 1) == 1 && ok)
        m_child = child;
    else if (child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    ::close(ready[0]);
}

ServerLock::~ServerLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Waiting after the kill ensures that the child and its lock are gone before the files are
    // removed.
    if (m_child > 0) {
        ::kill(m_child, SIGKILL);
        ::waitpid(m_child, nullptr, 0);
    }
    if (!m_lockFile.empty())
        ::unlink(m_lockFile.c_str());
    if (!m_madeFolder.empty())
        QDir(QString::fromStdString(m_madeFolder)).removeRecursively();
}

} // namespace quillon::test
