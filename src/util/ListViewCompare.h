#pragma once
// The sorting rule of every list view (Export, System and SmartFind lists).
// A click on a column header sorts all rows by that column, ascending at
// every click (no toggling). Two cells compare as numbers when both texts
// read as 32-bit integers -- decimal with an optional sign, or hexadecimal
// after a leading "$" -- otherwise as text, case-sensitively, in the
// collation order of the user's locale.

#include <QCollatorSortKey>
#include <QString>

#include <algorithm>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillon {

// The value of a cell text that reads as a 32-bit integer: decimal in the
// signed range with an optional sign ("-5", "+12", "2147483647"), or "$"
// followed by one to eight hexadecimal digits of either case. Hexadecimal
// texts are addresses, so they keep their unsigned value: "$FFFFFFFF" sorts
// after "$00001000", not before it as -1 would. No blanks, nothing else.
std::optional<int64_t> listViewNumber(const QString& text);

// Negative, zero or positive like strcmp.
int listViewCompare(const QString& a, const QString& b);

// A cell prepared once for many comparisons (sorting big lists): the number
// when the text reads as one, and a collation key otherwise.
class ListViewSortKey {
public:
    ListViewSortKey() = default;
    explicit ListViewSortKey(const QString& text);
    // Same result as listViewCompare on the two texts.
    int compare(const ListViewSortKey& other) const;

    const QString& text() const { return m_text; }

private:
    QString m_text;
    std::optional<int64_t> m_number;
    std::optional<QCollatorSortKey> m_key;  // only for texts that are not numbers
};

// Sorts rows (row numbers, or any handles) ascending by compare(a, b),
// negative/zero/positive. Stable: rows that compare equal keep their order,
// so sorting twice by one column changes nothing. The rule above is not a
// strict order on every mix of cells (numbers by value, texts beside them by
// collation, e.g. "2" < "10" < "1a" < "2"); this merge sort never reads
// outside the vector whatever compare answers, it only gives some order.
template <class Compare>
void sortRowsAscending(std::vector<uint32_t>& rows, Compare compare)
{
    const size_t n = rows.size();
    std::vector<uint32_t> buffer(n);
    std::vector<uint32_t>* from = &rows;
    std::vector<uint32_t>* to = &buffer;
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n);
            const size_t hi = std::min(lo + 2 * width, n);
            size_t a = lo, b = mid, out = lo;
            while (a < mid && b < hi)
                (*to)[out++] = compare((*from)[b], (*from)[a]) < 0 ? (*from)[b++] : (*from)[a++];
            while (a < mid)
                (*to)[out++] = (*from)[a++];
            while (b < hi)
                (*to)[out++] = (*from)[b++];
        }
        std::swap(from, to);
    }
    if (from != &rows)
        rows.swap(*from);
}

} // namespace quillon
