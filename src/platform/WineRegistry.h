#pragma once
// The registry of a Wine prefix, read from and written to its files.
//
// A hive file (user.reg for HKEY_CURRENT_USER, system.reg for
// HKEY_LOCAL_MACHINE) is 7-bit text in lines ended by LF:
//   WINE REGISTRY Version 2
//   ;; All keys relative to ...
//   (blank)
//   #arch=win32 | #arch=win64
//   then per key, usually after a blank line:
//   [Software\\Borland\\Delphi\\3.0\\Known Packages] 1797303749
//   #time=1d9a2b3c4d5e6f7           (options of the key start with "#")
//   "name"="text"                   REG_SZ
//   @="text"                        the default value (no name)
//   "name"=str(2):"text"            REG_EXPAND_SZ; str(7): REG_MULTI_SZ
//   "name"=dword:0000002a           REG_DWORD
//   "name"=hex:01,02,\              REG_BINARY; hex(N): any type N (hex),
//     03,04                         continued after a trailing "\"
// The key path is relative to the hive, its names joined by "\" (written
// "\\"). Names and texts escape "\\", "\"", "\a \b \t \n \v \f \r \e", "\0"
// and octal (up to 3 digits), "\x" with up to 4 hex digits of a UTF-16 unit;
// key paths also escape "[" and "]"; raw bytes of 0x80 and above are UTF-8.
// A key with only subkeys has no section of its own: it exists because some
// section's path starts with it. Keys and values are found ignoring case.
//
// Reading mirrors Wine's loader: a malformed line is skipped, a header that
// is not exactly "WINE REGISTRY Version 2" makes the whole file unreadable
// (no keys), and no input makes the parser read outside the file or loop.
//
// Writing changes the bytes of one value line (or adds one line, escaped as
// Wine escapes) and keeps every other byte; the new file replaces the old one
// atomically (an unnamed file in the same folder, named and renamed over the
// old one when complete) with the old file's mode, owner and group. Writers
// take turns: each holds an exclusive lock (flock) on the hive file from
// before it reads the file until the new one is in place, so that two
// programs adding values at the same time lose none. While a wineserver runs
// for the prefix it would overwrite the change, so a write is refused then.

#include "platform/WinePrefix.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

namespace RegType {
constexpr uint32_t None = 0;
constexpr uint32_t Sz = 1;
constexpr uint32_t ExpandSz = 2;
constexpr uint32_t Binary = 3;
constexpr uint32_t Dword = 4;
constexpr uint32_t MultiSz = 7;
} // namespace RegType

struct RegistryValue {
    uint32_t type = RegType::None;
    // The data as Windows holds it: string types in UTF-16LE with their
    // terminating zero unit, a REG_DWORD in 4 little-endian bytes.
    QByteArray data;

    // The data read as UTF-16LE units up to the first zero unit (all of
    // them when there is none; an odd last byte is dropped).
    QString text() const;
};

class RegistryHive;

// A hive file as read: the parsed hive, or why there is none.
struct HiveFile {
    std::shared_ptr<const RegistryHive> hive;  // null when there is none
    // Empty when the hive was read or when there is no file of that name (a
    // registry without that hive). Otherwise what is wrong with the file, for
    // the user: "Cannot read the registry file <path>: <reason>" (a folder,
    // not a plain file, too large, UTF-16 text, not a Wine registry file, or
    // the system's reason).
    std::string problem;
};

// One hive file, parsed. Immutable; building it reads the whole file once.
class RegistryHive {
public:
    // The file at path, read and parsed. While a HiveReuse lives on this
    // thread, a file that is still the one read before is not read again.
    static HiveFile read(const std::string& path);
    // nullopt when the file cannot be read or is not a registry file.
    static std::optional<RegistryHive> load(const std::string& path);
    static std::optional<RegistryHive> parse(std::string bytes);

    // path: key names from the top of the hive ("Software", "Borland", ...).
    bool keyExists(const QStringList& path) const;
    // The names of the key's values in the order of the file, each once
    // (the default value as the empty name). Empty when the key is absent.
    QStringList valueNames(const QStringList& path) const;
    // nullopt when the key or the value is absent. Of repeated values the
    // last one counts, as when Wine loads the file.
    std::optional<RegistryValue> value(const QStringList& path, const QString& name) const;
    // The file's bytes with the value name of key path set to the REG_SZ
    // text: the value's line changed, or a line added to the key's section
    // (a section added when the key has none). nullopt when the key does not
    // exist or path is empty. now stamps a section that had to be added.
    std::optional<std::string> withStringValue(const QStringList& path, const QString& name, const QString& text,
                                               std::time_t now) const;

    const std::string& bytes() const { return m_bytes; }

    struct ValueLine;
    struct Section;
    struct Index;
    struct KeyValues;
    struct FileIdentity {
        uint64_t device = 0, inode = 0, size = 0;
        int64_t modified = 0, changed = 0;  // nanoseconds
        bool operator==(const FileIdentity&) const = default;
    };
    // The file that load() read, as it was then (all zero for parse()).
    const FileIdentity& identity() const { return m_identity; }
    static std::optional<FileIdentity> identityOf(const std::string& path);
    // The hive file open as fd (path names it in the problem text).
    static HiveFile readOpenFile(int fd, const std::string& path);

private:
    RegistryHive() = default;
    std::vector<const Section*> sectionsOf(const QString& key) const;
    // The decoded values of one key, made at the first question about it.
    const KeyValues& valuesOf(const QString& key) const;
    // Reads a section's value lines (when values is given); returns the
    // first byte after its last header, option or value line.
    size_t scanSection(const Section& section, std::vector<ValueLine>* values) const;
    QString sectionPath(const Section& section) const;

    std::string m_bytes;
    std::shared_ptr<const Index> m_index;
    FileIdentity m_identity;
    std::shared_ptr<std::vector<std::pair<QString, std::shared_ptr<KeyValues>>>> m_decoded;
    bool m_crlf = false;
};

// While an object of this class lives, the hive files read on its thread
// are kept, and a later read of the same path gets the parsed hive again as
// long as the file is still the very file read (same device, inode, size,
// modification and change times); a file that changed in any of these is
// read anew. So a run of operations (the System page's fill) parses each
// hive once and still sees every file as it is at that moment. Objects nest;
// the innermost one is used.
class HiveReuse {
public:
    HiveReuse();
    ~HiveReuse();
    HiveReuse(const HiveReuse&) = delete;
    HiveReuse& operator=(const HiveReuse&) = delete;

private:
    friend class RegistryHive;
    struct Kept {
        std::string path;
        RegistryHive::FileIdentity identity;
        HiveFile file;
    };
    std::vector<Kept> m_kept;
    HiveReuse* m_outer = nullptr;
};

enum class RegistryRoot { CurrentUser, LocalMachine };

// Which view of HKEY_LOCAL_MACHINE\Software a context sees: the native one,
// or the one of a 32-bit program, which in a 64-bit prefix lies below
// Software\Wow6432Node. HKEY_CURRENT_USER is the same in both views.
enum class RegistryView { Native, Wow64 };

// A root key plus one current key, the way the settings store walks the
// registry: each open goes one step below the current key and replaces it;
// a failed open leaves no key open (the next open starts at the root again).
// Keys are opened only if they exist; nothing is ever created. The hive file
// is read once, when the first key is opened, and kept for the life of the
// context (one operation of the store); a write works on the file as it is
// once the write lock is held (read again unless it is still the very file
// read before: same inode, size, modification and change times).
class RegistryContext {
public:
    RegistryContext(const WinePrefix& prefix, RegistryRoot root, RegistryView view = RegistryView::Native);

    bool openKey(const QString& name);
    void closeKey();
    bool isOpen() const { return m_open; }
    // The current key's path inside its hive file (after the Wow6432Node
    // redirection), e.g. "Software\Borland\Delphi\3.0".
    QString keyPath() const;

    // Of the current key; empty / nullopt when no key is open.
    QStringList valueNames() const;
    std::optional<RegistryValue> queryValue(const QString& name) const;
    // Stores text as a REG_SZ value of the current key, creating the value
    // when it is missing. False when the write failed: no key open, the key
    // is gone from the file, a wineserver runs for the prefix, another
    // writer held the file's lock for too long (seconds), or the file could
    // not be replaced (read-only, say). A failed write leaves the file as it
    // was.
    bool setStringValue(const QString& name, const QString& text);

    // What is wrong with the context's hive file when it exists but could
    // not be read (see HiveFile); empty otherwise. Every key of such a file
    // counts as absent.
    const std::string& hiveProblem() const;

private:
    QStringList filePath() const;
    std::string hivePath() const;
    const RegistryHive* hive() const;

    WinePrefix m_prefix;
    RegistryRoot m_root;
    bool m_redirect = false;
    QStringList m_path;
    bool m_open = true;  // the root counts as open
    mutable HiveFile m_file;
    mutable bool m_loaded = false;
};

} // namespace quillon
