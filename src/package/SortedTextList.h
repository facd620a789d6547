#pragma once
// The order of the sorted list boxes (units, classes, members, contained
// units): alphabetical without regard to letter case, in the user's locale
// order. An entry is added where a binary search puts it -- after the
// entries that compare equal to it -- and data attached to it goes with the
// index the add returned. Adding items one by one in this way is what the
// listings below do, so a list box that applies the same rule to the same
// adds ends up with the same order.

#include "util/LocaleText.h"

#include <QString>

#include <cstddef>

namespace quillon {

// The index at which text is added to a list whose entries, in order, are
// textAt(0) .. textAt(count - 1).
template <class TextAt>
size_t sortedInsertIndex(size_t count, const QString& text, TextAt textAt)
{
    size_t lo = 0, hi = count;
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
    const size_t at = sortedInsertIndex(items.size(), item.text, [&](size_t k) -> const QString& { return items[k].text; });
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    return at;
}

} // namespace quillon
