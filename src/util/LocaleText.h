#pragma once
// Text comparisons in the user's locale.

#include <QString>

namespace quillon {

// Whole texts compared ignoring letter case under the user's locale rules;
// negative, zero or positive like strcmp.
int compareTextIgnoringCase(const QString& a, const QString& b);

// Whole texts compared case-sensitively in the user's locale collation.
int compareTextLocale(const QString& a, const QString& b);

inline bool sameTextIgnoringCase(const QString& a, const QString& b)
{
    return compareTextIgnoringCase(a, b) == 0;
}

} // namespace quillon
