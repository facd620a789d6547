#pragma once
// Facts about one package-related file and the texts that the file lists
// (the System page's known packages, the folder search's report) show for
// them.
//
// The facts that need the file come from one statx call on the opened file:
// size (all 64 bits), modified, created (the birth time; where the file
// system records none, the status-change time), last access, link count. A
// file that cannot be opened for reading, or that is not a regular file,
// has no facts.
//
// Time stamps are shown in local time at two-second resolution (the seconds
// cut to an even number, as the DOS date form keeps them), the date in the
// user's short date format, then, unless the time is exactly 00:00:00, a
// blank and the time in the user's long time format (without a time zone).
// Dates before 1980 or after 2107, which the DOS form cannot hold, are shown
// the same way. Each time stamp is turned to local time with the offset in
// force at that moment, so a file written at local midnight shows its date
// alone whatever the season now.

#include "package/PackageInfo.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTime>

#include <cstdint>
#include <optional>
#include <string>

namespace quillon {

// A moment in UTC: seconds and nanoseconds since 1970-01-01 00:00:00.
struct FileTime {
    int64_t seconds = 0;
    uint32_t nanoseconds = 0;
};

struct PackageFileFacts {
    uint64_t size = 0;
    FileTime modified;
    FileTime created;
    FileTime lastAccess;
    uint64_t links = 0;
};

struct LocalDateTime {
    QDate date;
    QTime time;  // whole seconds, always even
};

// Index of the first entry equal to text ignoring case (whole texts, the
// user's locale rules), or -1.
int FindInList(const QStringList& list, const QString& text);

// The facts of the file at a Unix path; nullopt when it cannot be opened.
std::optional<PackageFileFacts> ReadFileFacts(const std::string& path);

LocalDateTime FileTimeToDateTime(FileTime time);
// The date in the short date format; then, unless the time is midnight, a
// blank and the time in the long time format without time zone
// (longTimeFormat of util/LocaleText.h). The one-argument form uses the
// user's locale.
QString DateTimeText(const LocalDateTime& dateTime, const QLocale& locale);
QString DateTimeText(const LocalDateTime& dateTime);
// The full size as an unsigned decimal, no grouping, no unit.
QString SizeText(uint64_t size);
QString LinksText(uint64_t links);

// "Yes" when path is in sharedPackages (FindInList), else "No".
QString SharedText(const QStringList& sharedPackages, const QString& path);
// Of the set only the design-only (1) and run-only (2) elements count.
QString PackageTypeText(PackageTypeSet type);    // "Run/Dsgn", "Run", "Design", "Unknown"
QString PackageTypeSuffix(PackageTypeSet type);  // "-Run/Dsgn", "-Run", "-Dsgn", "-Unk."

// The path split rule on texts: the name after the last "\", ":" or "/"
// (the whole path when there is none) and the location up to and including
// it; location + name gives the path back.
QString PathName(const QString& path);
QString PathLocation(const QString& path);

// The texts of the fact columns of one file row.
struct FileFactTexts {
    QString size;
    QString modified;
    QString created;
    QString lastAccess;
    QString links;
};
FileFactTexts FactTexts(const PackageFileFacts& facts);

// The texts of one file row, shared by the lists that report files. Each
// list puts them in its own column order; facts is empty when the file
// could not be opened, and those columns stay empty then.
struct FileRowTexts {
    QString name;      // the row's caption
    QString location;
    QString type;
    QString shared;
    std::optional<FileFactTexts> facts;
};

} // namespace quillon
