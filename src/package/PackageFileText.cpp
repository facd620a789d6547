/*
 * Formats a file's facts, its shared state and its package type for display, each from the values
 * passed in.
 */
#include "package/PackageFileText.h"

namespace quillon {

QString sizeText(uint64_t size)
{
    return QString::number(size);
}

QString linksText(uint64_t links)
{
    return QString::number(links);
}

QString sharedText(const QStringList& sharedPackages, const QString& path)
{
    // A negative result means the path is not in the list.
    return findInList(sharedPackages, path) >= 0 ? QStringLiteral("Yes") : QStringLiteral("No");
}

QString packageTypeText(PackageTypeSet type)
{
    // Only bits 1 and 2 are tested: 3 gives "Run/Dsgn", 4 gives "Unknown". The combined case must
    // come first, since either single test would also match it.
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

QString packageTypeSuffix(PackageTypeSet type)
{
    // Same bits and order as packageTypeText, but 2 gives "-Run" and 1 the shortened "-Dsgn".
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

FileFactTexts factTexts(const PackageFileFacts& facts)
{
    FileFactTexts t;
    t.size = sizeText(facts.size);
    t.modified = dateTimeText(fileTimeToDateTime(facts.modified));
    t.created = dateTimeText(fileTimeToDateTime(facts.created));
    t.lastAccess = dateTimeText(fileTimeToDateTime(facts.lastAccess));
    t.links = linksText(facts.links);
    return t;
}

} // namespace quillon
