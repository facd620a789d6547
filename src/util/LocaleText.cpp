#include "util/LocaleText.h"

#include <QCollator>

namespace quillon {

int compareTextIgnoringCase(const QString& a, const QString& b)
{
    thread_local QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    const int r = collator.compare(a, b);
    // Collators may call texts equal that differ in more than case (ignorable
    // characters); those stay distinct, ordered by their case-folded form.
    if (r == 0 && a.compare(b, Qt::CaseInsensitive) != 0)
        return a.compare(b, Qt::CaseInsensitive);
    return r;
}

int compareTextLocale(const QString& a, const QString& b)
{
    thread_local QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    const int r = collator.compare(a, b);
    if (r == 0 && a != b)
        return a.compare(b);
    return r;
}

} // namespace quillon
