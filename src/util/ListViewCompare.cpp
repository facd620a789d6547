/*
 * Orders list cells by number where both read as one and by collated text otherwise, and sorts row
 * numbers by that rule. Cell texts are parsed once, into a column or a sort key, so that repeated
 * comparisons need not read the digits again. Sorting finds the runs already in order and merges
 * them, with direct comparisons or with prepared keys depending on how many runs there are. A
 * sorted column can also be turned into ranks, by which rows are then sorted without comparing
 * cells.
 */
#include "util/ListViewCompare.h"

#include "util/AsciiText.h"
#include "util/LocaleText.h"

#include <QCollator>

namespace quillon {

std::optional<int64_t> listViewNumber(const QString& text)
{
    const qsizetype n = text.size();
    if (n == 0)
        return std::nullopt;
    if (text[0] == u'$') {
        // At most eight digits after the "$", so the value always fits 32 unsigned bits; a lone
        // "$" is not a number.
        if (n < 2 || n > 9)
            return std::nullopt;
        int64_t v = 0;
        for (qsizetype i = 1; i < n; ++i) {
            const int d = hexDigitValue(text[i].unicode());
            if (d < 0)
                return std::nullopt;
            v = v * 16 + d;
        }
        return v;
    }
    qsizetype i = 0;
    bool negative = false;
    if (text[0] == u'-' || text[0] == u'+') {
        negative = text[0] == u'-';
        i = 1;
    }
    // A sign with no digits after it is text.
    if (i == n)
        return std::nullopt;
    int64_t v = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        v = v * 10 + (c - u'0');
        // Tested at every digit, so v cannot overflow however long the text is. The bound lies one
        // above INT32_MAX to let "-2147483648" through; the same digits without a minus are turned
        // down after the loop.
        if (v > int64_t(INT32_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v > INT32_MAX)
        return std::nullopt;
    return v;
}

namespace {

int compareNumbers(int64_t a, int64_t b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace

int listViewCompare(const QString& a, const QString& b)
{
    const auto x = listViewNumber(a);
    if (x) {
        if (const auto y = listViewNumber(b))
            return compareNumbers(*x, *y);
    }
    return compareTextLocale(a, b);
}

namespace {

// The collator of compareTextLocale: the default locale, case-sensitive.
// Its sort keys order texts as its compare() does.
const QCollator& textCollator()
{
    thread_local QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    return collator;
}

} // namespace

ListViewSortKey::ListViewSortKey(const QString& text) : m_text(text), m_number(listViewNumber(text))
{
    // A number gets no key, so a number beside a text finds one key missing in compare() and falls
    // through to the direct text comparison.
    if (!m_number)
        m_key = textCollator().sortKey(text);
}

int ListViewSortKey::compare(const ListViewSortKey& other) const
{
    if (m_number && other.m_number)
        return compareNumbers(*m_number, *other.m_number);
    if (m_key && other.m_key) {
        // Texts the collator calls equal but that differ stay apart, in
        // code unit order, as compareTextLocale keeps them.
        const int r = m_key->compare(*other.m_key);
        if (r != 0 || m_text == other.m_text)
            return r;
        return m_text.compare(other.m_text);
    }
    // A number against a text: rare enough to compare directly.
    return compareTextLocale(m_text, other.m_text);
}

// The size is read from m_texts, not from the moved parameter; this relies on m_texts being
// declared before m_numbers.
ListViewColumn::ListViewColumn(std::vector<QString> texts) : m_texts(std::move(texts)), m_numbers(m_texts.size())
{
    for (size_t k = 0; k < m_texts.size(); ++k)
        m_numbers[k] = listViewNumber(m_texts[k]);
}

int ListViewColumn::compare(uint32_t i, uint32_t j) const
{
    if (m_numbers[i] && m_numbers[j])
        return compareNumbers(*m_numbers[i], *m_numbers[j]);
    return compareTextLocale(m_texts[i], m_texts[j]);
}

void sortRowsByTexts(std::vector<uint32_t>& rows, const ListViewColumn& column)
{
    auto direct = [&](uint32_t a, uint32_t b) { return column.compare(a, b); };
    const std::vector<size_t> runs = ascendingRuns(rows, direct);
    // Merging r runs takes about log2(r) comparisons a row. A collation key
    // costs some fifteen direct comparisons to make, so up to 2^10 runs the
    // direct comparisons are cheaper.
    if (runs.size() - 1 <= 1024) {
        mergeRuns(rows, runs, direct);
        return;
    }
    // Keys are indexed by cell number, not by position in rows, so every entry of rows must be
    // below column.size(). Cells not in rows keep an empty key that is never compared.
    std::vector<ListViewSortKey> keys(column.size());
    for (uint32_t row : rows)
        keys[row] = ListViewSortKey(column.text(row));
    mergeRuns(rows, runs, [&](uint32_t a, uint32_t b) { return keys[a].compare(keys[b]); });
}

void sortRowsByTexts(std::vector<uint32_t>& rows, const std::vector<QString>& texts)
{
    sortRowsByTexts(rows, ListViewColumn(texts));
}

std::vector<uint32_t> listViewRanks(const ListViewColumn& column, std::vector<uint32_t> order)
{
    sortRowsByTexts(order, column);
    std::vector<uint32_t> rank(column.size(), 0);
    uint32_t r = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        // The rank rises only where a cell differs from its neighbour in sorted order: "5", "05",
        // "7" get 0, 0, 1.
        if (k > 0 && column.compare(order[k - 1], order[k]) != 0)
            ++r;
        rank[order[k]] = r;
    }
    return rank;
}

void sortRowsByRank(std::vector<uint32_t>& rows, const std::vector<uint32_t>& rank)
{
    if (rows.size() < 2)
        return;
    uint32_t top = 0;
    for (uint32_t row : rows)
        top = std::max(top, rank[row]);
    // A counting sort. Counts are stored one place up, so that after the running sum start[r] is
    // the first slot for rank r. Ranks 1, 0, 1 give counts 0, 1, 2 and then starts 0, 1, 3.
    std::vector<uint32_t> start(size_t(top) + 2, 0);
    for (uint32_t row : rows)
        ++start[size_t(rank[row]) + 1];
    for (size_t k = 1; k < start.size(); ++k)
        start[k] += start[k - 1];
    std::vector<uint32_t> sorted(rows.size());
    // Taking rows in their present order and moving the slot on after each one keeps rows of equal
    // rank in order.
    for (uint32_t row : rows)
        sorted[start[rank[row]]++] = row;
    rows.swap(sorted);
}

} // namespace quillon
