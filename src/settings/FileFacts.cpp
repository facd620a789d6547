/*
 * Turns a path into file facts and the facts into column texts, and answers small questions about
 * paths and package types. ReadFileFacts does the only file access. FactTexts takes its result
 * through FileTimeToDateTime, which converts and rounds, to DateTimeText, which only formats. The
 * other functions work on texts and flags alone, and SharedText leaves the matching to FindInList.
 */
#include "settings/FileFacts.h"

#include "util/LocaleText.h"
#include "util/PathText.h"

#include <QDateTime>
#include <QLocale>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {

namespace {

FileTime fromStatx(const statx_timestamp& t)
{
    return FileTime{t.tv_sec, t.tv_nsec};
}

} // namespace

// Tests each entry in steps, cheapest first: the length, then single characters with their case
// folded, then the locale's sameTextIgnoringCase, which alone decides a hit. The first hit wins.
int FindInList(const QStringList& list, const QString& text)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Texts that differ ignoring case never compare equal, so the
        // locale's comparison runs only for the few that might. Paths mostly
        // differ near their ends, so the quick test runs backwards.
        const QString& entry = list[i];
        if (entry.size() != text.size())
            continue;
        bool differs = false;
        bool surrogates = false;
        for (qsizetype k = entry.size() - 1; k >= 0; --k) {
            const QChar a = entry[k];
            const QChar b = text[k];
            if (a == b)
                continue;
            // Half of a surrogate pair has no case folding of its own, so the loop gives up here
            // and the whole texts are compared below.
            if (a.isSurrogate() || b.isSurrogate()) {
                surrogates = true;
                break;
            }
            if (a.toCaseFolded() != b.toCaseFolded()) {
                differs = true;
                break;
            }
        }
        if (differs || (surrogates && entry.compare(text, Qt::CaseInsensitive) != 0))
            continue;
        if (sameTextIgnoringCase(entry, text))
            return int(i);
    }
    return -1;
}

std::optional<PackageFileFacts> ReadFileFacts(const std::string& path)
{
    // Only regular files are opened: opening a device or a pipe may wait or
    // have effects of its own.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    // The path may name something else by now than it did at the stat, so O_NONBLOCK keeps the
    // open from waiting on a pipe, and the type is tested once more on the descriptor.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct statx sx {};
    // The empty name with AT_EMPTY_PATH asks about the open descriptor itself, so the facts all
    // belong to one file even if the path is replaced meanwhile.
    const int r = ::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx);
    ::close(fd);
    if (r != 0 || !S_ISREG(sx.stx_mode))
        return std::nullopt;
    PackageFileFacts f;
    f.size = sx.stx_size;
    f.modified = fromStatx(sx.stx_mtime);
    f.created = (sx.stx_mask & STATX_BTIME) ? fromStatx(sx.stx_btime) : fromStatx(sx.stx_ctime);
    f.lastAccess = fromStatx(sx.stx_atime);
    f.links = sx.stx_nlink;
    return f;
}

LocalDateTime FileTimeToDateTime(FileTime time)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(time.seconds, Qt::LocalTime);
    const QTime t = local.time();
    // Clearing the lowest bit cuts 59 to 58 and leaves 58 alone, so the minute never changes. A
    // time of 00:00:01 becomes 00:00:00, and DateTimeText then shows the date alone.
    return LocalDateTime{local.date(), QTime(t.hour(), t.minute(), t.second() & ~1)};
}

QString DateTimeText(const LocalDateTime& dateTime, const QLocale& locale)
{
    QString text = locale.toString(dateTime.date, locale.dateFormat(QLocale::ShortFormat));
    if (dateTime.time != QTime(0, 0, 0))
        text += u' ' + locale.toString(dateTime.time, longTimeFormat(locale));
    return text;
}

QString DateTimeText(const LocalDateTime& dateTime)
{
    // The formats are worked out once; a search report asks for three texts
    // a file.
    static const QLocale locale = QLocale::system();
    static const QString dateFormat = locale.dateFormat(QLocale::ShortFormat);
    static const QString timeFormat = longTimeFormat(locale);
    QString text = locale.toString(dateTime.date, dateFormat);
    if (dateTime.time != QTime(0, 0, 0))
        text += u' ' + locale.toString(dateTime.time, timeFormat);
    return text;
}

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

QString PathName(const QString& path)
{
    // i is the position after the character tested, so mid(i) starts behind the delimiter:
    // "C:\Lib\a.bpl" gives "a.bpl", and a path ending in a delimiter gives an empty name. The test
    // for values below 128 must come before the narrowing to char, which would turn U+015C into
    // hex 5C, a backslash.
    for (qsizetype i = path.size(); i > 0; --i)
        if (path[i - 1].unicode() < 128 && isPathDelimiter(char(path[i - 1].unicode())))
            return path.mid(i);
    return path;
}

QString PathLocation(const QString& path)
{
    return path.left(path.size() - PathName(path).size());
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
