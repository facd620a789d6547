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

// A cell prepared once for many comparisons: the number when the text reads
// as one, and a collation key otherwise.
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
    std::optional<QCollatorSortKey> m_key; // only for texts that are not numbers
};

// The ascending runs of rows under compare: the start of each run, then
// rows.size(). A run continues while the next row does not compare below
// the one before it.
template <class Compare>
std::vector<size_t> ascendingRuns(const std::vector<uint32_t>& rows, Compare compare)
{
    std::vector<size_t> bounds{0};
    for (size_t k = 1; k < rows.size(); ++k)
        if (compare(rows[k - 1], rows[k]) > 0)
            bounds.push_back(k);
    bounds.push_back(rows.size());
    return bounds;
}

// Merges neighbouring runs (as ascendingRuns gives them) until one is left.
// Stable, and it never reads outside the vectors whatever compare answers.
template <class Compare>
void mergeRuns(std::vector<uint32_t>& rows, std::vector<size_t> bounds, Compare compare)
{
    if (bounds.size() <= 2)
        return;
    std::vector<uint32_t> buffer(rows.size());
    std::vector<uint32_t>* from = &rows;
    std::vector<uint32_t>* to = &buffer;
    while (bounds.size() > 2) {
        std::vector<size_t> merged{0};
        for (size_t r = 0; r + 1 < bounds.size(); r += 2) {
            const size_t lo = bounds[r];
            const size_t mid = bounds[r + 1];
            const size_t hi = r + 2 < bounds.size() ? bounds[r + 2] : mid;
            size_t a = lo, b = mid, out = lo;
            while (a < mid && b < hi)
                (*to)[out++] = compare((*from)[b], (*from)[a]) < 0 ? (*from)[b++] : (*from)[a++];
            while (a < mid)
                (*to)[out++] = (*from)[a++];
            while (b < hi)
                (*to)[out++] = (*from)[b++];
            merged.push_back(hi);
        }
        bounds.swap(merged);
        std::swap(from, to);
    }
    if (from != &rows)
        rows.swap(*from);
}

// Sorts rows (row numbers, or any handles) ascending by compare(a, b),
// negative/zero/positive. Stable: rows that compare equal keep their order,
// so sorting twice by one column changes nothing, and a list that is
// already in order costs one comparison a row. The rule above is not a
// strict order on every mix of cells (numbers by value, texts beside them
// by collation: "2" < "10" < "1a" < "2"); the sort then gives some order
// and still never leaves the vector.
template <class Compare>
void sortRowsAscending(std::vector<uint32_t>& rows, Compare compare)
{
    mergeRuns(rows, ascendingRuns(rows, compare), compare);
}

// One column's cells, read once for many comparisons: texts[i] is the text
// of cell i, and the ones that read as numbers keep their value.
class ListViewColumn {
public:
    explicit ListViewColumn(std::vector<QString> texts);
    size_t size() const { return m_texts.size(); }
    const QString& text(uint32_t i) const { return m_texts[i]; }
    // listViewCompare on cells i and j.
    int compare(uint32_t i, uint32_t j) const;

private:
    std::vector<QString> m_texts;
    std::vector<std::optional<int64_t>> m_numbers;
};

// Sorts cell numbers ascending by the column's cells; this is what a click
// on a column header does. Collation keys cost far more to make than a few
// direct comparisons, so they are made only when the cells are far from
// sorted already.
void sortRowsByTexts(std::vector<uint32_t>& rows, const ListViewColumn& column);
void sortRowsByTexts(std::vector<uint32_t>& rows, const std::vector<QString>& texts);

// The rank of every cell of a column: cells that compare equal share a
// rank, and a cell ranks below another when it sorts before it. Sorting by
// rank gives the order the rule gives, so a list can keep the ranks and
// answer every later click on that column in linear time. order is any
// arrangement of all the cell numbers; one close to sorted is cheapest.
std::vector<uint32_t> listViewRanks(const ListViewColumn& column, std::vector<uint32_t> order);

// Sorts rows by rank[row], stably, in linear time.
void sortRowsByRank(std::vector<uint32_t>& rows, const std::vector<uint32_t>& rank);

} // namespace quillon
