#include "gui/models/RowOrderModel.h"

namespace quillon::gui {

void RowOrderModel::sort(int column, Qt::SortOrder)
{
    sortByColumn(column);
}

void RowOrderModel::sortByColumn(int column)
{
    const int rows = rowCount();
    if (column < 0 || column >= columnCount() || rows < 2)
        return;
    const std::vector<uint32_t> order = sortedOrder(column);
    if (order.size() != static_cast<size_t>(rows))
        return;
    std::vector<int> newRowOf(order.size(), -1);
    for (size_t k = 0; k < order.size(); ++k) {
        if (order[k] >= order.size() || newRowOf[order[k]] >= 0)
            return; // not a rearrangement of the rows
        newRowOf[order[k]] = static_cast<int>(k);
    }

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    applyOrder(order);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& i : before)
        after << (i.isValid() ? index(newRowOf[static_cast<size_t>(i.row())], i.column()) : QModelIndex());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace quillon::gui
