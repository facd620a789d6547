/*
 * Builds the text cells of a found file from its path alone. findRowTexts splits the path, reads
 * the facts, works out the type and asks a SharedFileList for the shared column; findRowCells then
 * lays the row out in column order. The shared list is prepared once and reused for each row.
 */
#include "search/FindReport.h"

#include "package/PackageInfo.h"
#include "util/LocaleText.h"

#include <QFile>

namespace quillon {

SharedFileList::SharedFileList(const QStringList& sharedPackages, const WinePrefix* prefix) : m_stored(sharedPackages)
{
    if (!prefix)
        return;
    // An entry that the prefix cannot map gets no Unix path, but can still match in its stored
    // form.
    for (const QString& entry : sharedPackages)
        if (const auto mapped = prefix->unixPath(entry))
            m_unixPaths.append(QFile::decodeName(QByteArray::fromStdString(*mapped)));
}

QString SharedFileList::sharedText(const QString& path) const
{
    const bool shared = findInList(m_stored, path) >= 0 || findInList(m_unixPaths, path) >= 0;
    return shared ? QStringLiteral("Yes") : QStringLiteral("No");
}

QString findTypeText(const QString& name)
{
    // The last dot counts: "a.tar.gz" gives "GZ", and "name." gives an empty type.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return {};
    QString type = name.mid(dot + 1);
    for (QChar& c : type)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 'a' + 'A');
    return type;
}

FileRowTexts findRowTexts(const std::string& path, const SharedFileList& shared)
{
    FileRowTexts row;
    const QString text = QFile::decodeName(QByteArray::fromStdString(path));
    // Without a slash the index is -1, so the name is the whole text and the location is empty.
    const qsizetype slash = text.lastIndexOf(u'/');
    row.name = text.mid(slash + 1);
    row.location = text.left(slash + 1);

    const std::optional<PackageFileFacts> facts = readFileFacts(path);
    if (facts)
        row.facts = factTexts(*facts);
    row.type = findTypeText(row.name);
    const qsizetype dot = row.name.lastIndexOf(u'.');
    // For "VCL30.DPL" the size is 9 and the dot at 5, and 9 - 5 = 4 is the length of ".dpl".
    if (dot >= 0 && row.name.size() - dot == 4 && sameTextIgnoringCase(row.name.mid(dot), QStringLiteral(".dpl")))
        row.type += packageTypeSuffix(facts ? packageTypeOf(path) : PackageTypeSet(0));
    row.shared = shared.sharedText(text);
    return row;
}

QStringList findRowCells(const FileRowTexts& row)
{
    QStringList cells{row.name, row.location};
    cells.reserve(9);
    if (row.facts) {
        cells << row.facts->size << row.type << row.shared << row.facts->modified << row.facts->created
              << row.facts->lastAccess << row.facts->links;
    } else {
        // The blanks hold the places of size, modified, created, last access and links, so both
        // branches give nine cells.
        cells << QString() << row.type << row.shared << QString() << QString() << QString() << QString();
    }
    return cells;
}

std::string systemSearchFolder(const WinePrefix& prefix)
{
    return prefix.systemFolder().value_or(std::string());
}

} // namespace quillon
