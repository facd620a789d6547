#pragma once
// Text comparisons in the user's locale.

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

// Index of the first entry equal to text ignoring case (whole texts, the
// user's locale rules), or -1. The list need not be sorted.
int findInList(const QStringList& list, const QString& text);

} // namespace quillon
