#pragma once
// The Wine prefix that stands in for the Windows installation of a Delphi
// IDE: its registry files, its drives and its system folder.
//
// Layout of a prefix (a folder, $WINEPREFIX or ~/.wine):
//   user.reg, system.reg   HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE
//   dosdevices/c:          symbolic link to ../drive_c (z: to /, and so on)
//   drive_c/windows/system32, drive_c/windows/syswow64
//   wineserver             (Debian) the name of the server's folder in /tmp
//
// A running wineserver keeps the registry in memory and rewrites the files
// itself; it holds a write lock (fcntl) on the file "lock" of its server
// folder and listens on the socket "socket" there. The server folder is
// <tmp>/<name>/server-<dev>-<ino>/ on Debian (<name> read from the prefix's
// file "wineserver", <tmp> being $TMPDIR or /tmp) or
// /tmp/.wine-<uid>/server-<dev>-<ino>/ upstream, <dev> and <ino> being the
// prefix folder's device and inode
// numbers in lower-case hexadecimal.
//
// Nothing is cached: every call looks at the files as they are now.

#include "platform/Platform.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

class WinePrefix {
public:
    // The platform of the prefix's own programs.
    using Arch = Platform;

    // The prefix named by $WINEPREFIX, else ~/.wine. The folder need not exist.
    static WinePrefix fromEnvironment();
    explicit WinePrefix(std::string folder);

    const std::string& folder() const { return m_folder; }
    bool exists() const; // the folder exists
    std::string userRegPath() const { return m_folder + "/user.reg"; }
    std::string systemRegPath() const { return m_folder + "/system.reg"; }

    // "#arch=win64" in system.reg (else user.reg) makes a 64-bit prefix;
    // "#arch=win32", no such line or no file at all a 32-bit one.
    Arch arch() const;

    // True when a wineserver runs for this prefix: its lock file is
    // write-locked by some process (this one included), or its socket
    // accepts a connection.
    bool serverRunning() const;

    // Every server folder that a wineserver of this prefix may use (the
    // Debian form first, then the upstream one); empty when the prefix
    // folder does not exist. Tests hold the lock in one of these.
    std::vector<std::string> serverFolders() const;

    // The Unix path of a Windows path such as "C:\Lib\Pkg.dpl": the drive is
    // looked up in dosdevices, "." and ".." are resolved, and each folder and
    // file name is matched ignoring case as Wine does (an exact match first).
    // A name that does not exist is kept as written, so the result names a
    // missing file. "/" separates like "\". In a 64-bit prefix the path of a
    // 32-bit program's system folder (C:\windows\system32) leads to syswow64,
    // as Wine redirects it. nullopt when the path cannot be mapped: no drive
    // letter followed by a separator (relative paths, "$(DELPHI)\..."), or a
    // drive that dosdevices lacks.
    std::optional<std::string> unixPath(const QString& windowsPath) const;

    // The Windows form of a Unix path: the drive of dosdevices whose target
    // is the longest leading part of the path (z: for "/"). Empty when no
    // drive reaches it. Used for file names chosen in a Unix file dialog.
    QString windowsPath(const std::string& unixPath) const;

    // The folder a 32-bit program gets as its system folder:
    // drive_c/windows/system32 in a 32-bit prefix, drive_c/windows/syswow64
    // in a 64-bit one, each name matched ignoring case. nullopt when it does
    // not exist.
    std::optional<std::string> systemFolder() const;
    // The system folder of a program built for `program`: a 64-bit program
    // in a 64-bit prefix gets drive_c/windows/system32, every other case is
    // systemFolder().
    std::optional<std::string> systemFolderFor(Arch program) const;

private:
    std::string m_folder;
};

// The name of the entry of folder that is `name` as Wine finds it: the exact
// spelling when it exists, else the first entry equal to it ignoring case.
// nullopt when there is none (or name holds a '/' or NUL).
std::optional<std::string> findFolderEntry(const std::string& folder, const QString& name);

// Maps many Windows paths of one prefix in a row (a list of known packages):
// the drives' folders and the listings of folders searched ignoring case are
// read once for the life of the mapper, which should therefore be short.
// The results are those of WinePrefix::unixPath.
class WinePathMapper {
public:
    explicit WinePathMapper(const WinePrefix& prefix);
    ~WinePathMapper();
    WinePathMapper(const WinePathMapper&) = delete;
    WinePathMapper& operator=(const WinePathMapper&) = delete;

    std::optional<std::string> unixPath(const QString& windowsPath);

private:
    struct Cache;
    WinePrefix m_prefix;
    std::unique_ptr<Cache> m_cache;
};

} // namespace quillon
