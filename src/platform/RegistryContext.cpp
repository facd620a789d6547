/*
 * Keeps the current key as a list of names and looks it up afresh in the hive for each question.
 * The stored path is the one the caller walked; filePath adds the Wow6432Node step whenever the
 * hive is asked. The hive is read on first need and shared by the reading methods. Writes all pass
 * through rewriteKey, which hands an edit to RegistryHive::rewrite and then drops the cached hive.
 */
#include "platform/RegistryContext.h"

#include <ctime>

namespace quillon {

RegistryContext::RegistryContext(const WinePrefix& prefix, RegistryRoot root, RegistryView view)
    : m_prefix(prefix), m_root(root)
{
    m_redirect =
        root == RegistryRoot::LocalMachine && view == RegistryView::Wow64 && prefix.arch() == WinePrefix::Arch::Win64;
}

std::string RegistryContext::hivePath() const
{
    return m_root == RegistryRoot::CurrentUser ? m_prefix.userRegPath() : m_prefix.systemRegPath();
}

const RegistryHive* RegistryContext::hive() const
{
    // The flag, not the pointer, tells whether a read took place, so a missing or damaged file is
    // not tried again at each call.
    if (!m_loaded) {
        m_file = RegistryHive::read(hivePath());
        m_loaded = true;
    }
    return m_file.hive.get();
}

const std::string& RegistryContext::hiveProblem() const
{
    // Loads the hive first; otherwise the text would be empty merely because nothing had been read
    // yet.
    hive();
    return m_file.problem;
}

QStringList RegistryContext::filePath() const
{
    // Works on a copy, so m_path stays free of the redirection. In the redirected view
    // Software\Borland becomes Software\Wow6432Node\Borland, while Software alone and a path that
    // already names Wow6432Node stay as they are.
    QStringList path = m_path;
    if (m_redirect && path.size() >= 2 && path[0].compare(u"Software", Qt::CaseInsensitive) == 0 &&
        path[1].compare(u"Wow6432Node", Qt::CaseInsensitive) != 0)
        path.insert(1, QStringLiteral("Wow6432Node"));
    return path;
}

QString RegistryContext::keyPath() const
{
    return m_open ? filePath().join(u'\\') : QString();
}

bool RegistryContext::openKey(const QString& name)
{
    // An empty name, or extra backslashes, add no step.
    QStringList path = m_open ? m_path : QStringList();
    for (const QString& part : name.split(u'\\', Qt::SkipEmptyParts))
        path.append(part);
    // Must be set before the lookup, since filePath reads m_path.
    m_path = path;
    const RegistryHive* h = hive();
    m_open = h && h->keyExists(filePath());
    if (!m_open)
        m_path.clear();
    return m_open;
}

void RegistryContext::closeKey()
{
    // Unlike in a new context, the root does not count as open afterwards: reads give nothing
    // until the next openKey.
    m_open = false;
    m_path.clear();
}

QStringList RegistryContext::valueNames() const
{
    const RegistryHive* h = m_open ? hive() : nullptr;
    return h ? h->valueNames(filePath()) : QStringList();
}

std::optional<RegistryValue> RegistryContext::queryValue(const QString& name) const
{
    const RegistryHive* h = m_open ? hive() : nullptr;
    return h ? h->value(filePath(), name) : std::nullopt;
}

QStringList RegistryContext::subkeyNames() const
{
    const RegistryHive* h = m_open ? hive() : nullptr;
    return h ? h->subkeyNames(filePath()) : QStringList();
}

Status RegistryContext::rewriteKey(
    const std::function<std::optional<std::string>(const RegistryHive&, const QStringList&)>& edit)
{
    // The root itself has an empty path and is refused too.
    if (!m_open || m_path.isEmpty())
        return Failure(ErrorKind::NotFound, "No registry key is open");
    // A running wineserver would write its own copy of the registry over
    // the change.
    if (m_prefix.serverRunning())
        return Failure(ErrorKind::Busy, "A wineserver is running for the Wine prefix; it would overwrite the change");
    // Makes sure m_file holds the copy read before, which rewrite can use in place of a fresh read
    // if the file is unchanged.
    hive();
    const QStringList path = filePath();
    Status written =
        RegistryHive::rewrite(hivePath(), m_file.hive, [&](const RegistryHive& base) -> Result<std::string> {
            auto bytes = edit(base, path);
            // Failing inside the callback makes rewrite return before it replaces the file.
            if (!bytes)
                return Failure(ErrorKind::NotFound, "The registry key " + path.join(u'\\').toStdString() +
                                                        " is no longer in the registry file");
            return std::move(*bytes);
        });
    if (!written)
        return written;
    // Later reads in this context see the file as written.
    m_file = {};
    // The key stays open; the next question reads the new file.
    m_loaded = false;
    return {};
}

Status RegistryContext::setStringValue(const QString& name, const QString& text)
{
    return rewriteKey([&](const RegistryHive& base, const QStringList& path) {
        // The time is used only when the key needs a new section; an existing section keeps its
        // stamp.
        return base.withStringValue(path, name, text, std::time(nullptr));
    });
}

Status RegistryContext::setSubkeyStringValue(const QString& subkey, const QString& name, const QString& text)
{
    return rewriteKey([&](const RegistryHive& base, const QStringList& path) {
        // The final true allows a missing key to be made, but only one level deep: its parent must
        // exist, or the edit gives nullopt.
        return base.withStringValue(path + subkey.split(u'\\', Qt::SkipEmptyParts), name, text, std::time(nullptr),
                                    true);
    });
}

Status RegistryContext::deleteValue(const QString& name)
{
    // When the value is absent the edit gives back the same bytes, and the file is still replaced
    // with them.
    return rewriteKey([&](const RegistryHive& base, const QStringList& path) { return base.withoutValue(path, name); });
}

} // namespace quillon
