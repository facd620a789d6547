#pragma once
// One hive file of a Wine prefix's registry, read and parsed (the text form
// is described in platform/WineRegistry.h). Parsing and lookups are in
// RegistryHive.cpp, the value edit in RegistryEdit.cpp, reading and
// replacing the file in RegistryFile.cpp.

#include "platform/RegistryValue.h"
#include "util/Result.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

class RegistryHive;

// A hive file as read: the parsed hive, or why there is none.
struct HiveFile {
    std::shared_ptr<const RegistryHive> hive; // null when there is none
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
    // Fails with the reason (see HiveFile::problem; a missing file too)
    // when the file cannot be read or is not a registry file.
    static Result<RegistryHive> load(const std::string& path);
    static std::optional<RegistryHive> parse(std::string bytes);

    // path: key names from the top of the hive ("Software", "Borland", ...).
    bool keyExists(const QStringList& path) const;
    // The names of the key's values in the order of the file, each once
    // (the default value as the empty name). Empty when the key is absent.
    QStringList valueNames(const QStringList& path) const;
    // nullopt when the key or the value is absent. Of repeated values the
    // last one counts, as when Wine loads the file.
    std::optional<RegistryValue> value(const QStringList& path, const QString& name) const;
    // The names of the key's direct subkeys, each once (the spelling of its
    // first section), in the order of the file. Empty when there are none.
    QStringList subkeyNames(const QStringList& path) const;
    // The file's bytes with the value name of key path set to the REG_SZ
    // text: the value's line changed, or a line added to the key's section
    // (a section added when the key has none). nullopt when the key does not
    // exist or path is empty. now stamps a section that had to be added.
    // With createKey, a key that does not exist but whose parent does gets
    // a section at the end of the file.
    std::optional<std::string> withStringValue(const QStringList& path, const QString& name, const QString& text,
                                               std::time_t now, bool createKey = false) const;

    // The file's bytes without any line of the value name of key path.
    // nullopt when the key does not exist or path is empty; the bytes
    // unchanged when the key has no such value.
    std::optional<std::string> withoutValue(const QStringList& path, const QString& name) const;

    const std::string& bytes() const { return m_bytes; }

    struct ValueLine;
    struct Section;
    struct Index;
    struct KeyValues;
    struct FileIdentity {
        uint64_t device = 0, inode = 0, size = 0;
        int64_t modified = 0, changed = 0; // nanoseconds
        bool operator==(const FileIdentity&) const = default;
    };
    // The file that load() read, as it was then (all zero for parse()).
    const FileIdentity& identity() const { return m_identity; }
    static std::optional<FileIdentity> identityOf(const std::string& path);
    // The hive file open as fd (path names it in the problem text).
    static HiveFile readOpenFile(int fd, const std::string& path);
    // Rewrites the hive file at path under the writers' lock. edit gets the
    // file as it is once the lock is held (known, when that is still the
    // very file, else the file read anew) and gives the new bytes or the
    // reason there are none. The new file replaces the old one without a
    // flush. Fails with the reason: the lock was not had, the file could not
    // be read or replaced, or edit's own.
    static Status rewrite(const std::string& path, const std::shared_ptr<const RegistryHive>& known,
                          const std::function<Result<std::string>(const RegistryHive&)>& edit);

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

// The order in which Wine keeps a key's values (and so the order in which
// a program enumerating them meets them, whatever order the file has):
// UTF-16 units compared in upper case, then the shorter name first.
// Negative, zero or positive.
int compareRegistryNames(const QString& a, const QString& b);
// names sorted in that order (a stable sort).
QStringList inRegistryOrder(QStringList names);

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

} // namespace quillon
