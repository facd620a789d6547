#include "util/LocaleText.h"

#include <QCollator>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <numeric>
#include <optional>

namespace quillon {

namespace {

// The locale of the comparisons; empty: the default QLocale. Each thread's
// collators are made again when the generation moves on.
std::mutex g_localeMutex;
std::optional<QLocale> g_textLocale;
std::atomic<unsigned> g_localeGeneration{0};

QLocale currentTextLocale()
{
    const std::lock_guard<std::mutex> lock(g_localeMutex);
    return g_textLocale ? *g_textLocale : QLocale();
}

QCollator& localeCollator(Qt::CaseSensitivity cs)
{
    struct Cached {
        QCollator collator;
        unsigned generation = ~0u;
    };
    thread_local Cached cached[2];
    Cached& c = cached[cs == Qt::CaseSensitive ? 1 : 0];
    const unsigned generation = g_localeGeneration.load(std::memory_order_acquire);
    if (c.generation != generation) {
        c.collator.setLocale(currentTextLocale());
        c.collator.setCaseSensitivity(cs);
        c.generation = generation;
    }
    return c.collator;
}

} // namespace

void setTextLocale(const QLocale& locale)
{
    {
        const std::lock_guard<std::mutex> lock(g_localeMutex);
        g_textLocale = locale;
    }
    g_localeGeneration.fetch_add(1, std::memory_order_acq_rel);
}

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

int findInList(const QStringList& list, const QString& text)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Texts that differ ignoring case never compare equal, so the
        // locale's comparison runs only for the few that might. Paths mostly
        // differ near their ends, so the quick test runs backwards.
        const QString& entry = list[i];
        if (entry.size() != text.size())
            continue;
        bool differs = false;
        bool surrogates = false;
        for (qsizetype k = entry.size() - 1; k >= 0; --k) {
            const QChar a = entry[k];
            const QChar b = text[k];
            if (a == b)
                continue;
            if (a.isSurrogate() || b.isSurrogate()) {
                surrogates = true;
                break;
            }
            if (a.toCaseFolded() != b.toCaseFolded()) {
                differs = true;
                break;
            }
        }
        if (differs || (surrogates && entry.compare(text, Qt::CaseInsensitive) != 0))
            continue;
        if (sameTextIgnoringCase(entry, text))
            return int(i);
    }
    return -1;
}

} // namespace quillon
