#pragma once
// The order of the sorted list boxes (units, classes, members, contained
// units): alphabetical without regard to letter case, in the user's locale
// order. An entry is added where a binary search puts it -- after the
// entries that compare equal to it -- and data attached to it goes with the
// index the add returned. A list box that applies this rule to the same
// adds ends up with the same order.
//
// The listings build their lists in one go: they collect the items in the
// order they would add them and sort them once (sortAsAdded). Adding after
// the equal entries keeps equals in the order they came, so a stable sort
// gives the very order of the one-by-one adds, and each item, carrying its
// data, stands where its add would have put it by the end.

#include "util/LocaleText.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <utility>
#include <vector>

namespace quillon {

// The index at which text is added to a list whose entries, in order, are
// textAt(0) .. textAt(count - 1).
template <class TextAt>
size_t sortedInsertIndex(size_t count, const QString& text, TextAt textAt)
{
    // Listings arrive already in order, so most adds go to the end: one
    // comparison with the last entry settles them.
    if (count == 0 || compareTextIgnoringCase(text, textAt(count - 1)) >= 0)
        return count;
    size_t lo = 0, hi = count - 1;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (compareTextIgnoringCase(text, textAt(mid)) < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// Adds item (which has a QString member "text") to a vector kept in that
// order; returns the index it went to.
template <class Vec, class Item>
size_t sortedInsert(Vec& items, Item item)
{
    const size_t at =
        sortedInsertIndex(items.size(), item.text, [&](size_t k) -> const QString& { return items[k].text; });
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    return at;
}

// Puts items (which have a QString member "text"), given in the order of
// their adds, into the order that adding them one by one with sortedInsert
// would leave them in.
template <class Vec>
void sortAsAdded(Vec& items)
{
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(items.size()));
    for (const auto& item : items)
        texts.push_back(item.text);
    const std::vector<size_t> order = sortedOrderIgnoringCase(texts);
    // Item order[k] goes to place k: each cycle of that permutation is
    // moved round once, in place.
    std::vector<bool> placed(order.size());
    for (size_t start = 0; start < order.size(); ++start) {
        if (placed[start] || order[start] == start)
            continue;
        auto held = std::move(items[start]);
        size_t k = start;
        while (order[k] != start) {
            items[k] = std::move(items[order[k]]);
            placed[k] = true;
            k = order[k];
        }
        items[k] = std::move(held);
        placed[k] = true;
    }
}

} // namespace quillon
