#include "gui/ListBoxSort.h"

#include "util/LocaleText.h"

#include <QListWidget>

namespace quillon::gui {

int addSorted(QListWidget* list, const QString& text)
{
    // After the last item that does not sort after the new one, so equal
    // names keep the order in which they were added.
    int lo = 0, hi = list->count();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (compareTextIgnoringCase(list->item(mid)->text(), text) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    list->insertItem(lo, text);
    return lo;
}

} // namespace quillon::gui
