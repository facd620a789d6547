/*
 * Answers the view's questions about cells and headings for the list models, and carries out their
 * sorting. A sort asks the derived model for an order, checks it, and only then announces the
 * change, lets the model move its rows and redirects the persistent indices. Bounds come from the
 * virtual rowCount and columnCount, so a model that hides a column hides its heading and its
 * sorting too.
 */
#include "gui/models/RowOrderModel.h"

namespace quillon::gui {

// Only a view of the column table is kept, so the array must outlive the model.
RowOrderModel::RowOrderModel(std::span<const ListColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), m_columns(columns)
{}

int RowOrderModel::columnWidth(int column) const
{
    return column >= 0 && column < columnCount() ? m_columns[static_cast<size_t>(column)].width : 0;
}

int RowOrderModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant RowOrderModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.model() != this || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return cellText(index.row(), index.column());
    if (role == Qt::TextAlignmentRole) {
        if (m_columns[static_cast<size_t>(index.column())].rightAligned)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        // An empty value leaves the alignment to the view. cellData is not asked about this role.
        return {};
    }
    return cellData(index.row(), index.column(), role);
}

QVariant RowOrderModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    const ListColumn& column = m_columns[static_cast<size_t>(section)];
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(column.title);
    if (role == Qt::TextAlignmentRole && column.rightAligned)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    return {};
}

QVariant RowOrderModel::cellData(int, int, int) const
{
    return {};
}

void RowOrderModel::sort(int column, Qt::SortOrder)
{
    sortByColumn(column);
}

void RowOrderModel::sortByColumn(int column)
{
    const int rows = rowCount();
    if (column < 0 || column >= columnCount() || rows < 2)
        return;
    // The order is fetched and checked before any signal, so a refused one returns with no layout
    // change left open.
    const std::vector<uint32_t> order = sortedOrder(column);
    if (order.size() != static_cast<size_t>(rows))
        return;
    // The inverse of order: where each old row ends up. Order {2, 0, 1} gives {1, 2, 0}, so old
    // row 0 goes to position 1. The -1 marks a row not yet placed, which is how a duplicate shows.
    std::vector<int> newRowOf(order.size(), -1);
    for (size_t k = 0; k < order.size(); ++k) {
        if (order[k] >= order.size() || newRowOf[order[k]] >= 0)
            return; // not a rearrangement of the rows
        newRowOf[order[k]] = static_cast<int>(k);
    }

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    applyOrder(order);
    // Moving the rows does not touch the persistent indices, so they still carry the old row
    // numbers here, which newRowOf turns into new ones.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& i : before)
        after << (i.isValid() ? index(newRowOf[static_cast<size_t>(i.row())], i.column()) : QModelIndex());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace quillon::gui
