/*
 * Translates paths between Windows form and the Unix folders of a Wine prefix, and reads from the
 * prefix whether it is 64-bit and whether a server runs for it. A Windows path is resolved through
 * its drive's entry in dosdevices, cleaned of dots, redirected from system32 where needed, then
 * matched name by name against the disk ignoring case. WinePathMapper remembers drives,
 * architecture and folder listings between calls, so a long-lived one can miss later changes on
 * disk. The way back compares canonical paths and picks the drive with the deepest matching root.
 */
#include "platform/WinePrefix.h"

#include "util/AsciiText.h"

#include <QHash>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace quillon {

namespace {

bool isDirectory(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The name of an entry of folder dir that Wine would take for name: the
// name itself when it exists, else the first entry equal to it ignoring case.
std::optional<std::string> findEntryIn(const std::string& dir, const QString& name)
{
    const QByteArray exact = name.toUtf8();
    // A NUL would cut the C string short and a slash would reach into another folder, so neither
    // can name one entry.
    if (exact.contains('\0') || exact.contains('/'))
        return std::nullopt;
    const std::string candidate = dir + "/" + exact.toStdString();
    struct stat st {};
    // lstat does not follow links, so a dangling symbolic link still counts as an existing entry.
    if (::lstat(candidate.c_str(), &st) == 0)
        return exact.toStdString();
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        if (QString::fromUtf8(e->d_name).compare(name, Qt::CaseInsensitive) == 0) {
            found = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

// Resolves symbolic links and dots with realpath, which needs the path to exist; an empty string
// means it could not be resolved.
std::string canonical(const std::string& path)
{
    char buf[PATH_MAX];
    if (::realpath(path.c_str(), buf))
        return buf;
    return {};
}

std::string hex(unsigned long long v)
{
    return hexText(v, 1, HexDigits::Lower);
}

// Reads at most max bytes of a small text file.
std::string readSmallFile(const std::string& path, size_t max)
{
    std::string out;
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the S_ISREG test then
    // leaves it unread.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return out;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        out.resize(max);
        size_t got = 0;
        while (got < max) {
            // One read may deliver less than asked, so the loop goes on to max, the end or an
            // error; bytes read before an error are kept.
            const ssize_t n = ::read(fd, out.data() + got, max - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        out.resize(got);
    }
    ::close(fd);
    return out;
}

// True when some lock on the file at path stands in the way of a write lock
// over the whole file. Open-file-description locks are asked first: unlike
// process-owned locks they also see locks that this process holds itself.
bool writeLocked(const std::string& path)
{
    // Reading rights are enough, since the lock is only asked about and not taken.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    // Length 0 from start 0 means up to the end of the file, however large it grows.
    fl.l_len = 0;
    // F_OFD_GETLK is refused unless l_pid is 0.
    fl.l_pid = 0;
    int r = ::fcntl(fd, F_OFD_GETLK, &fl);
    // Where open-file-description locks are not supported, the classic query answers instead, on a
    // freshly filled structure.
    if (r != 0) {
        fl = {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        r = ::fcntl(fd, F_GETLK, &fl);
    }
    ::close(fd);
    // The query sets l_type to F_UNLCK when the lock could be placed; otherwise it describes the
    // lock in the way.
    return r == 0 && fl.l_type != F_UNLCK;
}

// One step of the path walk: Windows rules for ".", ".." and empty names.
QStringList windowsComponents(QStringView rest)
{
    QStringList out;
    qsizetype start = 0;
    // Runs one step past the end so that the last name is closed like the others: "a\.\b\..\c"
    // gives "a", "c".
    for (qsizetype i = 0; i <= rest.size(); ++i) {
        if (i < rest.size() && rest[i] != u'\\' && rest[i] != u'/')
            continue;
        const QStringView part = rest.mid(start, i - start);
        start = i + 1;
        if (part.isEmpty() || part == u".")
            continue;
        if (part == u"..") {
            // A ".." at the drive's root stays at the root.
            if (!out.isEmpty())
                out.removeLast();
            continue;
        }
        out.append(part.toString());
    }
    return out;
}

// Folders below the system folder that Wine does not redirect for 32-bit
// programs.
bool exemptFromRedirect(const QStringList& c)
{
    // The caller has checked that the first two names are windows and system32, so index 2 is the
    // first name below them.
    if (c.size() < 3)
        return false;
    static const char* const exempt[] = {"catroot", "catroot2", "driverstore", "logfiles", "spool"};
    for (const char* e : exempt)
        if (c[2].compare(QLatin1String(e), Qt::CaseInsensitive) == 0)
            return true;
    // Only the etc folder is exempt here: drivers\etc\hosts stays in system32, while drivers\x.sys
    // is redirected.
    return c.size() >= 4 && c[2].compare(u"drivers", Qt::CaseInsensitive) == 0 &&
           c[3].compare(u"etc", Qt::CaseInsensitive) == 0;
}

} // namespace

WinePrefix::WinePrefix(std::string folder) : m_folder(std::move(folder))
{
    // Code below appends "/..." to the folder, so trailing slashes go; a lone "/" is kept.
    while (m_folder.size() > 1 && m_folder.back() == '/')
        m_folder.pop_back();
}

WinePrefix WinePrefix::fromEnvironment()
{
    if (const char* p = std::getenv("WINEPREFIX"); p && *p)
        return WinePrefix(p);
    // With neither HOME nor a passwd entry this stays empty and the folder becomes "/.wine".
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h)
        home = h;
    else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        home = pw->pw_dir;
    return WinePrefix(home + "/.wine");
}

bool WinePrefix::exists() const
{
    return isDirectory(m_folder);
}

WinePrefix::Arch WinePrefix::arch() const
{
    // The "#arch=" line stands before the first key, within the first lines.
    for (const std::string& file : {systemRegPath(), userRegPath()}) {
        const std::string head = readSmallFile(file, 4096);
        size_t pos = 0;
        while (pos < head.size()) {
            size_t end = head.find('\n', pos);
            if (end == std::string::npos)
                end = head.size();
            std::string_view line(head.data() + pos, end - pos);
            pos = end + 1;
            while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
                line.remove_suffix(1);
            // The first key ends the search in this file only; user's registry file is still asked
            // after the system's.
            if (!line.empty() && line.front() == '[')
                break;
            if (line == "#arch=win64")
                return Arch::Win64;
            if (line == "#arch=win32")
                return Arch::Win32;
        }
    }
    // Files that are missing or carry no such line count as a 32-bit prefix.
    return Arch::Win32;
}

std::vector<std::string> WinePrefix::serverFolders() const
{
    std::vector<std::string> out;
    struct stat st {};
    if (::stat(m_folder.c_str(), &st) != 0)
        return out;
    // The server's folder is named by the prefix's device and inode in lower-case hexadecimal:
    // device 2050 and inode 419 give "/server-802-1a3".
    const std::string leaf = "/server-" + hex(static_cast<unsigned long long>(st.st_dev)) + "-" +
                             hex(static_cast<unsigned long long>(st.st_ino));
    // Debian: the prefix names the server's parent folder in its file
    // "wineserver", a folder that the server made in $TMPDIR (else /tmp).
    std::string name = readSmallFile(m_folder + "/wineserver", 256);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r' || name.back() == ' '))
        name.pop_back();
    // Only a plain folder name is accepted, as a slash or ".." would lead out of the temporary
    // folder.
    if (!name.empty() && name.find('/') == std::string::npos && name != "." && name != ".." &&
        name.find('\0') == std::string::npos) {
        const char* tmp = std::getenv("TMPDIR");
        // A TMPDIR of /tmp is passed over because that folder is added next anyway.
        if (tmp && *tmp == '/' && std::string(tmp) != "/tmp" && std::string(tmp) != "/tmp/")
            out.push_back(std::string(tmp) + "/" + name + leaf);
        out.push_back("/tmp/" + name + leaf);
    }
    out.push_back("/tmp/.wine-" + std::to_string(::getuid()) + leaf);
    return out;
}

namespace {

// True when path is a socket that accepts a connection: a server listens on
// it. A socket left behind by a server that died refuses the connection.
bool socketListening(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
        return false;
    sockaddr_un address{};
    // sun_path has a fixed size and must also hold the closing NUL, so a longer path cannot be
    // asked and counts as not listening.
    if (path.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool listening = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return listening;
}

} // namespace

bool WinePrefix::serverRunning() const
{
    // Either sign is enough in any candidate folder: a held lock or a socket that answers.
    for (const std::string& dir : serverFolders())
        if (writeLocked(dir + "/lock") || socketListening(dir + "/socket"))
            return true;
    return false;
}

std::optional<std::string> WinePrefix::unixPath(const QString& windowsPath) const
{
    // The mapper lives for this call only, so nothing cached is reused; callers with many paths
    // save disk reads by keeping one mapper.
    return WinePathMapper(*this).unixPath(windowsPath);
}

// Filled on demand and kept as long as the mapper; no entry is refreshed or dropped.
struct WinePathMapper::Cache {
    std::optional<WinePrefix::Arch> arch;
    std::unordered_map<char, std::string> drives; // letter -> canonical folder, "" when none
    struct Listing {
        // Tells a folder that could not be opened from an empty one.
        bool readable = false;
        std::unordered_set<std::string> names;
        QHash<QString, std::string> byFolded; // the first entry of each case-folded name
    };
    std::unordered_map<std::string, Listing> listings;

    const Listing& listing(const std::string& dir)
    {
        // The empty listing goes in before the folder is opened, so a folder that fails to open is
        // not tried again. References to map elements survive later insertions.
        auto [it, added] = listings.try_emplace(dir);
        if (!added)
            return it->second;
        DIR* d = ::opendir(dir.c_str());
        if (!d)
            return it->second;
        it->second.readable = true;
        while (const dirent* e = ::readdir(d)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                continue;
            it->second.names.insert(e->d_name);
            // Wine takes the first entry in the folder's order.
            const QString folded = QString::fromUtf8(e->d_name).toCaseFolded();
            if (!it->second.byFolded.contains(folded))
                it->second.byFolded.insert(folded, e->d_name);
        }
        ::closedir(d);
        return it->second;
    }

    // findFolderEntry, answered from a listing once the folder has been listed.
    std::optional<std::string> entry(const std::string& dir, const QString& name)
    {
        const QByteArray exact = name.toUtf8();
        if (exact.contains('\0') || exact.contains('/'))
            return std::nullopt;
        const auto cached = listings.find(dir);
        // While a folder is unlisted, one lstat of the exact name is cheaper than reading it all.
        // A folder that may be searched but not read can still be answered this way.
        if (cached == listings.end() || !cached->second.readable) {
            struct stat st {};
            if (::lstat((dir + "/" + exact.toStdString()).c_str(), &st) == 0)
                return exact.toStdString();
        }
        const Listing& l = listing(dir);
        if (l.names.count(exact.toStdString()))
            return exact.toStdString();
        const auto it = l.byFolded.constFind(name.toCaseFolded());
        if (it == l.byFolded.cend())
            return std::nullopt;
        return *it;
    }
};

WinePathMapper::WinePathMapper(const WinePrefix& prefix) : m_prefix(prefix), m_cache(std::make_unique<Cache>()) {}

WinePathMapper::~WinePathMapper() = default;

std::optional<std::string> WinePathMapper::unixPath(const QString& windowsPath)
{
    QStringView p(windowsPath);
    // "\\?\C:\..." and "\\.\C:\..." name the same file as "C:\...".
    if (p.size() >= 4 && (p[0] == u'\\' && p[1] == u'\\' && (p[2] == u'?' || p[2] == u'.') && p[3] == u'\\'))
        p = p.mid(4);
    // A drive, a colon and a separator are required, so "C:name" and "\\server\share" have no
    // result.
    if (p.size() < 3 || p[1] != u':' || (p[2] != u'\\' && p[2] != u'/'))
        return std::nullopt;
    const QChar letter = p[0].toLower();
    // After this test the letter is plain ASCII, so the cast to char loses nothing.
    if (letter < u'a' || letter > u'z')
        return std::nullopt;
    const char drive = char(letter.unicode());
    auto d = m_cache->drives.find(drive);
    if (d == m_cache->drives.end()) {
        std::string root = canonical(m_prefix.folder() + "/dosdevices/" + drive + ":");
        // A drive that is absent or leads to no folder is stored as "", so it is not resolved
        // again.
        if (!root.empty() && !isDirectory(root))
            root.clear();
        d = m_cache->drives.emplace(drive, root).first;
    }
    if (d->second.empty())
        return std::nullopt;

    QStringList parts = windowsComponents(p.mid(3));
    // Paths are seen as a 32-bit program sees them: in a 64-bit prefix C:\Windows\System32\x.dll
    // is looked up in syswow64.
    if (drive == 'c' && parts.size() >= 2 && parts[0].compare(u"windows", Qt::CaseInsensitive) == 0 &&
        parts[1].compare(u"system32", Qt::CaseInsensitive) == 0 && !exemptFromRedirect(parts)) {
        // Finding the architecture reads registry files, so it waits for the first path that needs
        // it.
        if (!m_cache->arch)
            m_cache->arch = m_prefix.arch();
        if (*m_cache->arch == WinePrefix::Arch::Win64)
            parts[1] = QStringLiteral("syswow64");
    }

    // A root of "/" becomes empty so that joining does not give "//name"; the lookup and the
    // return put the slash back.
    std::string path = d->second == "/" ? std::string() : d->second;
    bool found = true;
    for (const QString& part : parts) {
        std::optional<std::string> entry;
        if (found)
            entry = m_cache->entry(path.empty() ? "/" : path, part);
        if (!entry) {
            // Nothing below a missing name can exist, so the remaining names are appended as
            // written. A file yet to be created thus still gets a path.
            found = false;
            const QByteArray raw = part.toUtf8();
            if (raw.contains('\0'))
                return std::nullopt;
            entry = raw.toStdString();
        }
        path += "/" + *entry;
    }
    return path.empty() ? std::string("/") : path;
}

QString WinePrefix::windowsPath(const std::string& unixPath) const
{
    // The target and the drive roots both go through realpath, so they can be compared as plain
    // text even when links are involved.
    std::string target = canonical(unixPath);
    if (target.empty()) {
        // A file that does not exist yet: its folder's canonical form.
        const size_t slash = unixPath.rfind('/');
        if (slash == std::string::npos)
            return {};
        // A slash at position 0 means the root folder, for which substr would give an empty path.
        const std::string dir = canonical(slash == 0 ? "/" : unixPath.substr(0, slash));
        if (dir.empty())
            return {};
        target = (dir == "/" ? std::string() : dir) + unixPath.substr(slash);
    }
    char best = 0;
    size_t bestLength = 0;
    for (char c = 'a'; c <= 'z'; ++c) {
        const std::string root = canonical(m_folder + "/dosdevices/" + c + ":");
        if (root.empty() || !isDirectory(root))
            continue;
        // The character after the root must be a slash, or "/a/bc" would pass as lying under
        // "/a/b".
        const bool under =
            root == "/" || target == root ||
            (target.size() > root.size() && target.compare(0, root.size(), root) == 0 && target[root.size()] == '/');
        // A drive on "/" counts as length 0, so it wins only when no deeper root holds the target.
        // With c: on /p/drive_c and z: on /, /p/drive_c/x.txt matches c: with length 10 and gives
        // C:\x.txt.
        const size_t length = root == "/" ? 0 : root.size();
        // Among drives with equal roots the first letter stays, since a later one must be strictly
        // longer.
        if (under && (!best || length > bestLength)) {
            best = c;
            bestLength = length;
        }
    }
    if (!best)
        return {};
    QString rest = QString::fromUtf8(target.substr(bestLength));
    rest.replace(u'/', u'\\');
    // A target that is the drive's root itself leaves nothing over and becomes "C:\".
    if (!rest.startsWith(u'\\'))
        rest.prepend(u'\\');
    return QString(QChar(best).toUpper()) + u':' + rest;
}

// Works without a cache: each call looks at the disk, and reads the folder when the exact name is
// missing.
std::optional<std::string> findFolderEntry(const std::string& folder, const QString& name)
{
    return findEntryIn(folder, name);
}

std::optional<std::string> WinePrefix::systemFolder() const
{
    return systemFolderFor(Arch::Win32);
}

std::optional<std::string> WinePrefix::systemFolderFor(Arch program) const
{
    std::string path = m_folder;
    // A 64-bit prefix keeps its 64-bit libraries in system32 and the 32-bit ones in syswow64; a
    // 32-bit prefix has system32 alone.
    const QString system =
        arch() == Arch::Win64 && program == Arch::Win32 ? QStringLiteral("syswow64") : QStringLiteral("system32");
    // Goes through drive_c directly, not dosdevices, and takes each name in the case it has on
    // disk.
    for (const QString& part : {QStringLiteral("drive_c"), QStringLiteral("windows"), system}) {
        const auto entry = findEntryIn(path, part);
        if (!entry)
            return std::nullopt;
        path += "/" + *entry;
    }
    // The lookup also accepts files and dangling links, so the last step must prove to be a
    // folder.
    if (!isDirectory(path))
        return std::nullopt;
    return path;
}

} // namespace quillon
