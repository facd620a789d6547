#include "util/LocaleText.h"

#include <QCollator>

#include <algorithm>
#include <numeric>

namespace quillon {

namespace {

// A collator of the default locale (the user's, unless the program set
// another), made anew when that changes.
QCollator& localeCollator(Qt::CaseSensitivity cs)
{
    struct Cached {
        QLocale locale;
        QCollator collator;
    };
    thread_local Cached cached[2] = {{QLocale(), QCollator()}, {QLocale(), QCollator()}};
    Cached& c = cached[cs == Qt::CaseSensitive ? 1 : 0];
    const QLocale locale;
    if (c.collator.caseSensitivity() != cs || c.locale != locale) {
        c.locale = locale;
        c.collator.setLocale(locale);
        c.collator.setCaseSensitivity(cs);
    }
    return c.collator;
}

} // namespace

int compareTextIgnoringCase(const QString& a, const QString& b)
{
    const int r = localeCollator(Qt::CaseInsensitive).compare(a, b);
    // Collators may call texts equal that differ in more than case (ignorable
    // characters); those stay distinct, ordered by their case-folded form.
    if (r == 0 && a.compare(b, Qt::CaseInsensitive) != 0)
        return a.compare(b, Qt::CaseInsensitive);
    return r;
}

int compareTextLocale(const QString& a, const QString& b)
{
    const int r = localeCollator(Qt::CaseSensitive).compare(a, b);
    if (r == 0 && a != b)
        return a.compare(b);
    return r;
}

std::vector<size_t> sortedOrderIgnoringCase(const QStringList& texts)
{
    std::vector<size_t> order(static_cast<size_t>(texts.size()));
    std::iota(order.begin(), order.end(), size_t{0});
    const auto exactLess = [&](size_t a, size_t b) {
        return compareTextIgnoringCase(texts[qsizetype(a)], texts[qsizetype(b)]) < 0;
    };
    QCollator& collator = localeCollator(Qt::CaseInsensitive);
    // The C locale's collator compares plain case-folded texts, which is
    // cheap; its sort keys would keep letter case, so they are not used.
    if (order.size() < 2 || collator.locale().language() == QLocale::C) {
        std::stable_sort(order.begin(), order.end(), exactLess);
        return order;
    }

    // Elsewhere each comparison runs the whole collation algorithm; sort keys
    // make one of each text and compare as bytes.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(order.size());
    for (const QString& text : texts)
        keys.push_back(collator.sortKey(text));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const int r = keys[a].compare(keys[b]);
        if (r != 0)
            return r < 0;
        return texts[qsizetype(a)].compare(texts[qsizetype(b)], Qt::CaseInsensitive) < 0;
    });

    // Keys are meant to order texts as the collator does; one pass over
    // neighbours proves it for these texts (each pair ascending, or equal in
    // the order given). Should it fail, the texts are sorted by comparison.
    for (size_t k = 1; k < order.size(); ++k) {
        const int r = compareTextIgnoringCase(texts[qsizetype(order[k - 1])], texts[qsizetype(order[k])]);
        if (r > 0 || (r == 0 && order[k - 1] > order[k])) {
            std::iota(order.begin(), order.end(), size_t{0});
            std::stable_sort(order.begin(), order.end(), exactLess);
            break;
        }
    }
    return order;
}

} // namespace quillon
