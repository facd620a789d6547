#include "util/ListViewCompare.h"

#include "util/LocaleText.h"

#include <QCollator>

namespace quillon {

std::optional<int64_t> listViewNumber(const QString& text)
{
    const qsizetype n = text.size();
    if (n == 0)
        return std::nullopt;
    if (text[0] == u'$') {
        if (n < 2 || n > 9)
            return std::nullopt;
        int64_t v = 0;
        for (qsizetype i = 1; i < n; ++i) {
            const char16_t c = text[i].unicode();
            int d;
            if (c >= u'0' && c <= u'9')
                d = c - u'0';
            else if (c >= u'A' && c <= u'F')
                d = c - u'A' + 10;
            else if (c >= u'a' && c <= u'f')
                d = c - u'a' + 10;
            else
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
    if (i == n)
        return std::nullopt;
    int64_t v = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        v = v * 10 + (c - u'0');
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

} // namespace quillon
