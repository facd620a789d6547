#include "package/PackageFileText.h"

namespace quillon {

QString SizeText(uint64_t size)
{
    return QString::number(size);
}

QString LinksText(uint64_t links)
{
    return QString::number(links);
}

QString SharedText(const QStringList& sharedPackages, const QString& path)
{
    return FindInList(sharedPackages, path) >= 0 ? QStringLiteral("Yes") : QStringLiteral("No");
}

QString PackageTypeText(PackageTypeSet type)
{
    const bool design = type & 1;
    const bool run = type & 2;
    if (design && run)
        return QStringLiteral("Run/Dsgn");
    if (run)
        return QStringLiteral("Run");
    if (design)
        return QStringLiteral("Design");
    return QStringLiteral("Unknown");
}

QString PackageTypeSuffix(PackageTypeSet type)
{
    const bool design = type & 1;
    const bool run = type & 2;
    if (design && run)
        return QStringLiteral("-Run/Dsgn");
    if (run)
        return QStringLiteral("-Run");
    if (design)
        return QStringLiteral("-Dsgn");
    return QStringLiteral("-Unk.");
}

FileFactTexts FactTexts(const PackageFileFacts& facts)
{
    FileFactTexts t;
    t.size = SizeText(facts.size);
    t.modified = DateTimeText(FileTimeToDateTime(facts.modified));
    t.created = DateTimeText(FileTimeToDateTime(facts.created));
    t.lastAccess = DateTimeText(FileTimeToDateTime(facts.lastAccess));
    t.links = LinksText(facts.links);
    return t;
}

} // namespace quillon
