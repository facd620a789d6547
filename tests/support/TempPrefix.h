#pragma once
// A Wine prefix in a temporary folder, removed with the object: drive_c with
// windows/system32 (and windows/syswow64 for a 64-bit prefix),
// dosdevices/c: -> ../drive_c and z: -> /, and registry files written the way
// Wine writes them.
//
// Example, an IDE key with one known package:
//   TempPrefix p;
//   p.writeUserReg(TempPrefix::key("Software\\Borland\\Delphi\\3.0\\Known Packages",
//                                  {"\"C:\\\\Lib\\\\a.dpl\"=\"A\""}));
//   readKnownPackages(p.prefix(), names, descriptions);
//
// ServerLock stands for a running wineserver: it makes the prefix's server
// folder and holds a write lock on its file "lock", as wineserver does:
// either in a child process with a process-owned fcntl lock (as the real
// server holds it), or in this process with an open-file-description fcntl
// lock (a process-owned lock of this process would be dropped as soon as
// anything in it closes another descriptor of the same file).

#include "platform/WinePrefix.h"

#include <QTemporaryDir>

#include <initializer_list>
#include <string>

namespace quillon::test {

class TempPrefix {
public:
    explicit TempPrefix(WinePrefix::Arch arch = WinePrefix::Arch::Win32);

    bool isValid() const { return m_dir.isValid(); }
    WinePrefix prefix() const { return WinePrefix(folder()); }
    std::string folder() const;
    std::string path(const std::string& relative) const { return folder() + "/" + relative; }

    // The first lines of a hive file as Wine writes them, up to "#arch=".
    std::string header(bool user) const;
    // header + keys, to user.reg / system.reg.
    void writeUserReg(const std::string& keys) const;
    void writeSystemReg(const std::string& keys) const;

    // One key's section: a blank line, "[path] stamp", "#time=...", then the
    // lines. path uses single backslashes; they are doubled here.
    static std::string key(const std::string& path, std::initializer_list<std::string> lines);

    // Writes a file (folders made as needed) below the prefix.
    void writeFile(const std::string& relative, const std::string& bytes) const;
    std::string readFile(const std::string& relative) const;

private:
    QTemporaryDir m_dir;
    WinePrefix::Arch m_arch;
};

class ServerLock {
public:
    // debianForm: the folder named by the prefix's file "wineserver" in /tmp
    // (the file is written here); else /tmp/.wine-<uid>.
    ServerLock(const WinePrefix& prefix, bool debianForm, bool inChild);
    ~ServerLock();
    ServerLock(const ServerLock&) = delete;
    ServerLock& operator=(const ServerLock&) = delete;
    bool held() const { return m_fd >= 0 || m_child > 0; }

private:
    int m_fd = -1;
    int m_child = -1; // the process that holds the lock, when not this one
    std::string m_lockFile;
    std::string m_madeFolder; // the folder this object made, removed again
};

std::string readWholeFile(const std::string& path);
void writeWholeFile(const std::string& path, const std::string& bytes);

} // namespace quillon::test
