#pragma once
// The one rule for showing a moment as text, and the time formats it uses.
//
// A time stamp is shown in local time at two-second resolution (the seconds
// cut to an even number, as the DOS date form keeps them): the date in the
// user's short date format, then, unless the time is exactly 00:00:00, a
// blank and the time in the user's long time format (without a time zone).
// Dates before 1980 or after 2107, which the DOS form cannot hold, are shown
// the same way. Each time stamp is turned to local time with the offset in
// force at that moment, so a file written at local midnight shows its date
// alone whatever the season now.

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

#include <cstdint>

namespace quillon {

// A moment in UTC: seconds and nanoseconds since 1970-01-01 00:00:00.
struct FileTime {
    int64_t seconds = 0;
    uint32_t nanoseconds = 0;
};

struct LocalDateTime {
    QDate date;
    QTime time; // whole seconds, always even
};

LocalDateTime fileTimeToDateTime(FileTime time);
// The date in the short date format; then, unless the time is midnight, a
// blank and the time in the long time format without time zone. The
// one-argument form uses the user's locale.
QString dateTimeText(const LocalDateTime& dateTime, const QLocale& locale);
QString dateTimeText(const LocalDateTime& dateTime);

// The long time format of a locale as the time texts use it (file time
// stamps, the package source header): Qt's format syntax, without the time
// zone, which is not part of a time of day.
QString longTimeFormat(const QLocale& locale);

// A time format with what QTime::toString cannot show as a time of day
// taken out: the time-zone fields (unquoted runs of "t") and the letters
// that it does not know (the day period "B" of some locales, which it would
// print as a letter). The blanks and commas that parted them from the rest
// go with them, and so do brackets left empty, so "H:mm:ss (t)" gives
// "H:mm:ss" and "Bh:mm:ss [t]" gives "h:mm:ss". Quoted text stays. A format
// left without any field gives "HH:mm:ss".
QString timeFormatWithoutZone(const QString& format);

} // namespace quillon
