#pragma once
// Walking the registry of a Wine prefix key by key, the way the settings
// store does, with the 32-bit view of a 64-bit prefix (Wow6432Node).

#include "platform/RegistryHive.h"
#include "platform/WinePrefix.h"
#include "util/Result.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>

namespace quillon {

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
    // The current key's subkeys (RegistryHive::subkeyNames); empty when no
    // key is open.
    QStringList subkeyNames() const;
    std::optional<RegistryValue> queryValue(const QString& name) const;
    // Stores text as a REG_SZ value of the current key, creating the value
    // when it is missing. Fails with the reason: no key open, the key is
    // gone from the file, a wineserver runs for the prefix, another writer
    // held the file's lock for too long (seconds), the file could not be
    // read, or it could not be replaced (read-only, say). A failed write
    // leaves the file as it was.
    Status setStringValue(const QString& name, const QString& text);
    // The same for a value of the current key's subkey, which is made when
    // it does not exist (the one key a writer makes: "Disabled Packages").
    Status setSubkeyStringValue(const QString& subkey, const QString& name, const QString& text);
    // Removes the value name from the current key; nothing changes when the
    // key has no such value. Fails as setStringValue does.
    Status deleteValue(const QString& name);

    // What is wrong with the context's hive file when it exists but could
    // not be read (see HiveFile); empty otherwise. Every key of such a file
    // counts as absent.
    const std::string& hiveProblem() const;

private:
    QStringList filePath() const;
    std::string hivePath() const;
    const RegistryHive* hive() const;
    // Rewrites the current key's hive file with edit's bytes for the file
    // as it is once the lock is held (nullopt: the key is gone).
    Status rewriteKey(const std::function<std::optional<std::string>(const RegistryHive&, const QStringList&)>& edit);

    WinePrefix m_prefix;
    RegistryRoot m_root;
    bool m_redirect = false;
    QStringList m_path;
    bool m_open = true; // the root counts as open
    mutable HiveFile m_file;
    mutable bool m_loaded = false;
};

} // namespace quillon
