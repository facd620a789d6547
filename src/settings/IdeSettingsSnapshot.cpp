/*
 * Turns the IDE's package lists and settings into display texts, and holds the text rules of the
 * default package box. readIdeSettingsSnapshot drives the fill: it collects the registry problems,
 * has readRows merge the two package lists into rows, then passes the settings through readInto
 * until one fails. addKnownPackageItem builds a row from the stored path and the file on disk, and
 * cellText later picks a row's text by column. The shared packages must be read before the rows,
 * whose Shared cells depend on them.
 */
#include "settings/IdeSettingsSnapshot.h"

#include "settings/IdeSettings.h"
#include "util/LocaleText.h"

#include <iterator>

namespace quillon {

// Indexed by KnownPackageStatus. loadSelectedEnabled compares a cell's text with the "Lost" entry,
// so the display and that rule share these strings.
const char* const StatusTexts[3] = {"On", "Off", "Lost"};

const char* const KnownPackageColumnTitles[kKnownPackageColumnCount] = {
    "Name", "Status",   "Description", "Type",        "Shared",  "Location",
    "Size", "Modified", "Created",     "Last Access", "TotLinks"};

bool isNumberColumn(KnownPackageColumn column)
{
    return column == KnownPackageColumn::Size || column == KnownPackageColumn::TotLinks;
}

int KnownPackageRow::cellCount() const
{
    // Location is column 5, so a row without facts has 6 cells, and one with facts has 11.
    return file.facts ? kKnownPackageColumnCount : static_cast<int>(KnownPackageColumn::Location) + 1;
}

QString KnownPackageRow::cellText(KnownPackageColumn column) const
{
    switch (column) {
    case KnownPackageColumn::Name:
        return caption();
    case KnownPackageColumn::Status:
        // A status outside 0 to 2 shows as "On" instead of indexing past the array.
        return QString::fromLatin1(StatusTexts[status >= 0 && status <= 2 ? status : 0]);
    case KnownPackageColumn::Description:
        return description;
    case KnownPackageColumn::Type:
        return file.type;
    case KnownPackageColumn::Shared:
        return file.shared;
    case KnownPackageColumn::Location:
        return file.location;
    default:
        break;
    }
    // Size to TotLinks: the file's facts, in their order.
    static constexpr QString FileFactTexts::*kFacts[] = {&FileFactTexts::size, &FileFactTexts::modified,
                                                         &FileFactTexts::created, &FileFactTexts::lastAccess,
                                                         &FileFactTexts::links};
    // Size gives 0 and TotLinks 4. A value past TotLinks gives 5 or more and yields an empty text;
    // facts is tested first because the expression dereferences it.
    const auto fact = static_cast<size_t>(column) - static_cast<size_t>(KnownPackageColumn::Size);
    return file.facts && fact < std::size(kFacts) ? (*file.facts).*kFacts[fact] : QString();
}

QStringList KnownPackageRow::subItems() const
{
    QStringList items;
    for (int c = 1; c < cellCount(); ++c)
        items << cellText(static_cast<KnownPackageColumn>(c));
    return items;
}

KnownPackageRow addKnownPackageItem(WinePathMapper& mapper, const QStringList& sharedPackages, const QString& path,
                                    const QString& description, int status)
{
    KnownPackageRow row;
    row.path = path;
    row.status = status;
    row.description = description;
    // Name and location come from the stored path, so a row for a missing file still shows where
    // it was registered.
    row.file.name = pathName(path);
    row.file.location = pathLocation(path);
    const std::optional<std::string> file = mapper.unixPath(path);
    // Only regular files are probed: opening a pipe or a device could wait.
    const bool regular = file && isRegularFile(*file);
    row.file.type = packageTypeText(regular ? packageTypeOf(*file) : PackageTypeSet(0));
    row.file.shared = sharedText(sharedPackages, path);
    // Reading the facts can fail even for a regular file; the row then keeps facts unset and ends
    // at Location.
    if (regular)
        if (const auto facts = readFileFacts(*file))
            row.file.facts = factTexts(*facts);
    return row;
}

namespace {

// The known and disabled packages as rows; appends the shared packages to
// sharedPackages.
Status readRows(const WinePrefix& prefix, QStringList& sharedPackages, QList<KnownPackageRow>& rows)
{
    QStringList knownNames, knownDescriptions, disabledNames, disabledDescriptions;
    if (Status read = readKnownPackages(prefix, knownNames, knownDescriptions); !read)
        return read;
    if (Status read = readDisabledPackages(prefix, disabledNames, disabledDescriptions); !read)
        return read;
    readSharedPackages(prefix, sharedPackages);

    // Every known package starts as On, and the disabled list then corrects it. With A and B
    // known, and B and C disabled, the rows are A On, B Off, C Lost.
    QList<int> status(knownNames.size(), StatusOn);
    for (qsizetype i = 0; i < disabledNames.size(); ++i) {
        const int at = findInList(knownNames, disabledNames[i]);
        if (at >= 0) {
            status[at] = StatusOff;
        } else {
            // The three lists are parallel, so a lost package must be appended to each of them or
            // the indexes below would no longer match.
            knownNames.append(disabledNames[i]);
            knownDescriptions.append(disabledDescriptions.value(i));
            status.append(StatusLost);
        }
    }
    rows.reserve(knownNames.size());
    WinePathMapper mapper(prefix);
    // value(i) gives an empty description where the list is shorter, while names and status have
    // equal lengths and are indexed directly.
    for (qsizetype i = 0; i < knownNames.size(); ++i)
        rows.append(addKnownPackageItem(mapper, sharedPackages, knownNames[i], knownDescriptions.value(i), status[i]));
    return {};
}

// Reads one value into the snapshot.
template <class T>
Status readInto(Result<T> read, std::optional<T>& into)
{
    // On a failure the target stays unset, which tells the page to leave that control alone.
    if (!read)
        return std::move(read.failure());
    into = std::move(*read);
    return {};
}

} // namespace

IdeSettingsSnapshot readIdeSettingsSnapshot(const WinePrefix& prefix, QStringList& sharedPackages)
{
    IdeSettingsSnapshot d;
    // The dozen reads below share each parsed hive file.
    const HiveReuse reuse;
    // Collected before the reads that can fail, so the problems are reported even when the fill
    // stops early.
    d.hiveProblems = registryProblems(prefix);
    d.status = readRows(prefix, sharedPackages, d.rows);
    // The test of d.status also covers readRows: if the lists failed, no setting is read. A
    // failure at index 4 leaves 0 to 3 filled and 4 to 8 unset.
    for (size_t i = 0; i < kIdeSettingCount && d.status; ++i) {
        const IdeSettingInfo& info = kIdeSettings[i];
        d.status = info.type == IdeSettingType::Text ? readInto(readIdeText(prefix, info.setting), d.texts[i])
                                                     : readInto(readIdeOption(prefix, info.setting), d.options[i]);
    }
    return d;
}

bool loadSelectedEnabled(int rowCount, const QString& statusText)
{
    return rowCount > 0 && !sameTextIgnoringCase(statusText, QLatin1String(StatusTexts[StatusLost]));
}

std::optional<std::string> knownPackageFile(const WinePrefix& prefix, const QString& location, const QString& caption)
{
    // Without a caption the joined path would be just the location.
    if (caption.isEmpty())
        return std::nullopt;
    // No separator is inserted, so location has to end with its own.
    auto file = prefix.unixPath(location + caption);
    if (!file || !isRegularFile(*file))
        return std::nullopt;
    return file;
}

QString defaultPackageFileName(const WinePrefix& prefix, const QString& text)
{
    // The whole text is tried first so that an existing file with blanks in its name is kept uncut
    // and needs no quotes.
    const auto file = text.startsWith(u'/') ? std::optional<std::string>(text.toStdString()) : prefix.unixPath(text);
    if (file && isRegularFile(*file))
        return text;

    // The first word of the text read as a command line.
    const qsizetype n = text.size();
    qsizetype p = 0;
    // Blanks and empty quote pairs can alternate, so both are skipped until neither is found. For
    // "" "C:\My Dir\a.dpk" x this stops at the quote before C, and the word becomes C:\My
    // Dir\a.dpk.
    for (;;) {
        while (p < n && text[p].unicode() <= u' ')
            ++p;
        if (p + 1 < n && text[p] == u'"' && text[p + 1] == u'"')
            p += 2;
        else
            break;
    }
    QString word;
    // Quotes may open inside a word: ab"c d"e gives abc de. A quote without a partner takes the
    // rest of the text.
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

QString quotedFileName(const QString& fileName)
{
    // Without the quotes, defaultPackageFileName would cut C:\a b.dpk to C:\a if no such file
    // exists. Only the space character counts here, not a tab.
    return fileName.contains(u' ') ? u'"' + fileName + u'"' : fileName;
}

} // namespace quillon
