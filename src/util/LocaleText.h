#pragma once
// Text comparisons in the user's locale, and the time format of its texts.

#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

namespace quillon {

// The comparisons below follow the user's locale: the default QLocale when
// they are first used. setTextLocale makes them follow another from then on
// (tests use it to try the rules of several locales in one run).
void setTextLocale(const QLocale& locale);

// Whole texts compared ignoring letter case under the user's locale rules;
// negative, zero or positive like strcmp.
int compareTextIgnoringCase(const QString& a, const QString& b);

// Whole texts compared case-sensitively in the user's locale collation.
int compareTextLocale(const QString& a, const QString& b);

inline bool sameTextIgnoringCase(const QString& a, const QString& b)
{
    return compareTextIgnoringCase(a, b) == 0;
}

// The indices of texts in the order of compareTextIgnoringCase, texts that
// compare equal kept in the order given (a stable sort). This is the order
// that adding the texts one by one after their equals leaves, reached in
// n log n steps.
std::vector<size_t> sortedOrderIgnoringCase(const QStringList& texts);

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
