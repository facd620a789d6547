#include "gui/WindowState.h"

#include "util/FileNameText.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <optional>

namespace quillon::gui {

namespace {

// The form of the file this program writes; a file with a higher version
// is a later program's and is neither read nor written.
constexpr int kVersion = 1;

// Top-level keys are the INI file's [General] section.
const QString kVersionKey = QStringLiteral("version");
const QString kGeometryKey = QStringLiteral("Window/geometry");
const QString kPageKey = QStringLiteral("Window/page");
const QString kFoldersGroup = QStringLiteral("Folders");
const QString kSearchFoldersArray = QStringLiteral("Dependencies/searchFolders");
const QString kRecentArray = QStringLiteral("Recent/packages");
const QString kEntryKey = QStringLiteral("path");

// Names longer than this are not a page name or a path this program wrote.
constexpr qsizetype kLongestText = 4096;

std::string pathText(const QString& path)
{
    return fileNameBytes(path);
}

// The version the file names: kVersion when it names none (or none that is
// a number), which the checks of each value then cover.
int versionOf(const QSettings& settings)
{
    bool ok = false;
    const int version = settings.value(kVersionKey).toInt(&ok);
    return ok ? version : kVersion;
}

// A text value as the file holds it; nothing for any other form.
std::optional<QString> textValue(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    QString text = value.toString();
    if (text.isEmpty() || text.size() > kLongestText || text.contains(QChar(0)))
        return std::nullopt;
    return text;
}

// An array of paths (beginWriteArray's form), cut at limit; entries of the
// wrong form are left out.
QStringList readPaths(QSettings& settings, const QString& array, int limit)
{
    QStringList out;
    const int size = std::clamp(settings.beginReadArray(array), 0, limit);
    for (int i = 0; i < size; ++i) {
        settings.setArrayIndex(i);
        if (const auto path = textValue(settings.value(kEntryKey)); path && !out.contains(*path))
            out << *path;
    }
    settings.endArray();
    return out;
}

// A file name as the settings file can keep it: INI files are UTF-8, so a
// byte that is not (util/FileNameText.h) is kept as the ANSI code page's
// character, the form the window shows it in and finds the file by.
QString storedPath(const QString& path)
{
    return holdsForeignBytes(path) ? readableFileName(fileNameBytes(path)) : path;
}

void writePaths(QSettings& settings, const QString& array, const QStringList& paths)
{
    settings.beginWriteArray(array, static_cast<int>(paths.size()));
    for (int i = 0; i < paths.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(kEntryKey, storedPath(paths[i]));
    }
    settings.endArray();
}

Failure fileFailure(ErrorKind kind, const QString& text, const QString& path)
{
    return Failure(kind, text.toStdString()).inFile(pathText(path));
}

// The texts that both the read and the write give.
QString laterVersionText(const QString& path)
{
    return QStringLiteral("The settings file '%1' is from a later version of Quillon").arg(path);
}
QString cannotWriteText(const QString& path)
{
    return QStringLiteral("Cannot write the settings file '%1'").arg(path);
}

} // namespace

QString SettingsFile::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Quillon/Quillon.conf");
}

Result<WindowState> SettingsFile::read() const
{
    const QFileInfo info(m_path);
    if (!info.exists() && !info.isSymLink())
        return WindowState{};
    QSettings settings(m_path, QSettings::IniFormat);
    if (settings.status() == QSettings::AccessError || !info.isFile() || !info.isReadable())
        return fileFailure(ErrorKind::FileAccess, QStringLiteral("Cannot read the settings file '%1'").arg(m_path),
                           m_path);
    if (settings.status() == QSettings::FormatError)
        return fileFailure(ErrorKind::Malformed, QStringLiteral("The settings file '%1' is damaged").arg(m_path),
                           m_path);
    if (versionOf(settings) > kVersion)
        return fileFailure(ErrorKind::Unsupported, laterVersionText(m_path), m_path);

    WindowState state;
    if (const QVariant geometry = settings.value(kGeometryKey); geometry.typeId() == QMetaType::QByteArray)
        state.geometry = geometry.toByteArray();
    state.page = textValue(settings.value(kPageKey)).value_or(QString());
    settings.beginGroup(kFoldersGroup);
    const QStringList keys = settings.childKeys();
    for (qsizetype i = 0; i < std::min<qsizetype>(keys.size(), kRememberedFolderCount); ++i)
        if (const auto folder = textValue(settings.value(keys[i])))
            state.folders.insert(keys[i], *folder);
    settings.endGroup();
    state.searchFolders = readPaths(settings, kSearchFoldersArray, kRememberedFolderCount);
    state.recentPackages = readPaths(settings, kRecentArray, kRecentPackageCount);
    return state;
}

Status SettingsFile::write(const WindowState& state) const
{
    {
        const QSettings existing(m_path, QSettings::IniFormat);
        if (existing.status() == QSettings::NoError && versionOf(existing) > kVersion)
            return fileFailure(ErrorKind::Unsupported, laterVersionText(m_path), m_path);
        // A damaged file is replaced as a whole rather than merged with.
        if (existing.status() == QSettings::FormatError && !QFile::remove(m_path))
            return fileFailure(ErrorKind::FileAccess, cannotWriteText(m_path), m_path);
    }
    QSettings settings(m_path, QSettings::IniFormat);
    settings.clear();
    settings.setValue(kVersionKey, kVersion);
    if (!state.geometry.isEmpty())
        settings.setValue(kGeometryKey, state.geometry);
    if (!state.page.isEmpty())
        settings.setValue(kPageKey, state.page);
    settings.beginGroup(kFoldersGroup);
    for (auto it = state.folders.cbegin(); it != state.folders.cend(); ++it)
        settings.setValue(it.key(), storedPath(it.value()));
    settings.endGroup();
    writePaths(settings, kSearchFoldersArray, state.searchFolders.mid(0, kRememberedFolderCount));
    writePaths(settings, kRecentArray, state.recentPackages.mid(0, kRecentPackageCount));
    settings.sync();
    if (settings.status() != QSettings::NoError)
        return fileFailure(ErrorKind::FileAccess, cannotWriteText(m_path), m_path);
    return {};
}

Status SettingsFile::remove() const
{
    QFile file(m_path);
    const QFileInfo info(m_path);
    if (!info.exists() && !info.isSymLink())
        return {};
    if (!file.remove())
        return fileFailure(ErrorKind::FileAccess,
                           QStringLiteral("Cannot remove the settings file '%1': %2").arg(m_path, file.errorString()),
                           m_path);
    return {};
}

} // namespace quillon::gui
