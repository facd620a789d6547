#include "settings/IdeSettingsSnapshot.h"

#include "settings/IdeSettings.h"
#include "util/Error.h"
#include "util/LocaleText.h"

namespace quillon {

const char* const StatusTexts[3] = {"On", "Off", "Lost"};

QStringList KnownPackageRow::subItems() const
{
    QStringList items;
    items << QString::fromLatin1(StatusTexts[status >= 0 && status <= 2 ? status : 0]) << description << file.type
          << file.shared << file.location;
    if (file.facts)
        items << file.facts->size << file.facts->modified << file.facts->created << file.facts->lastAccess
              << file.facts->links;
    return items;
}

KnownPackageRow AddKnownPackageItem(WinePathMapper& mapper, const QStringList& sharedPackages, const QString& path,
                                    const QString& description, int status)
{
    KnownPackageRow row;
    row.path = path;
    row.status = status;
    row.description = description;
    row.file.name = PathName(path);
    row.file.location = PathLocation(path);
    const std::optional<std::string> file = mapper.unixPath(path);
    // Only regular files are probed: opening a pipe or a device could wait.
    const bool regular = file && isRegularFile(*file);
    row.file.type = PackageTypeText(regular ? GetPackageType(*file) : PackageTypeSet(0));
    row.file.shared = SharedText(sharedPackages, path);
    if (regular)
        if (const auto facts = ReadFileFacts(*file))
            row.file.facts = FactTexts(*facts);
    return row;
}

IdeSettingsSnapshot readIdeSettingsSnapshot(const WinePrefix& prefix, QStringList& sharedPackages)
{
    IdeSettingsSnapshot d;
    // The dozen reads below share each parsed hive file.
    const HiveReuse reuse;
    d.hiveProblems = RegistryProblems(prefix);
    try {
        QStringList knownNames, knownDescriptions, disabledNames, disabledDescriptions;
        ReadKnownPackages(prefix, knownNames, knownDescriptions);
        ReadDisabledPackages(prefix, disabledNames, disabledDescriptions);
        ReadSharedPackages(prefix, sharedPackages);

        QList<int> status(knownNames.size(), StatusOn);
        for (qsizetype i = 0; i < disabledNames.size(); ++i) {
            const int at = FindInList(knownNames, disabledNames[i]);
            if (at >= 0) {
                status[at] = StatusOff;
            } else {
                knownNames.append(disabledNames[i]);
                knownDescriptions.append(disabledDescriptions.value(i));
                status.append(StatusLost);
            }
        }
        d.rows.reserve(knownNames.size());
        WinePathMapper mapper(prefix);
        for (qsizetype i = 0; i < knownNames.size(); ++i)
            d.rows.append(
                AddKnownPackageItem(mapper, sharedPackages, knownNames[i], knownDescriptions.value(i), status[i]));

        d.defaultPackage = ReadAddToPackageName(prefix);
        d.dllOutputDir = ReadPackageDLLOutputDir(prefix);
        d.dcpOutputDir = ReadPackageDCPOutputDir(prefix);
        d.searchPath = ReadSearchPath(prefix);
        d.warnOnRebuild = ReadCompilingOption(prefix, QStringLiteral("WarnOnPackageRebuild"));
        d.showDetails = ReadCompilingOption(prefix, QStringLiteral("ShowPackageDetails"));
        d.detailedExceptions = ReadDebuggingOption(prefix, QStringLiteral("DetailedExceptions"));
        d.flyOverWatches = ReadDebuggingOption(prefix, QStringLiteral("FlyOverWatches"));
        d.enableCPU = ReadDebuggingOption(prefix, QStringLiteral("EnableCPU"));
    } catch (const Error& e) {
        d.failure = e.what();
    }
    return d;
}

bool LoadSelectedEnabled(int rowCount, const QString& statusText)
{
    return rowCount > 0 && !sameTextIgnoringCase(statusText, QLatin1String(StatusTexts[StatusLost]));
}

std::optional<std::string> KnownPackageFile(const WinePrefix& prefix, const QString& location, const QString& caption)
{
    if (caption.isEmpty())
        return std::nullopt;
    auto file = prefix.unixPath(location + caption);
    if (!file || !isRegularFile(*file))
        return std::nullopt;
    return file;
}

QString DefaultPackageFileName(const WinePrefix& prefix, const QString& text)
{
    const auto file = text.startsWith(u'/') ? std::optional<std::string>(text.toStdString()) : prefix.unixPath(text);
    if (file && isRegularFile(*file))
        return text;

    // The first word of the text read as a command line.
    const qsizetype n = text.size();
    qsizetype p = 0;
    for (;;) {
        while (p < n && text[p].unicode() <= u' ')
            ++p;
        if (p + 1 < n && text[p] == u'"' && text[p + 1] == u'"')
            p += 2;
        else
            break;
    }
    QString word;
    while (p < n && text[p].unicode() > u' ') {
        if (text[p] == u'"') {
            ++p;
            while (p < n && text[p] != u'"')
                word += text[p++];
            if (p < n)
                ++p;
        } else {
            word += text[p++];
        }
    }
    return word;
}

QString QuotedFileName(const QString& fileName)
{
    return fileName.contains(u' ') ? u'"' + fileName + u'"' : fileName;
}

} // namespace quillon
