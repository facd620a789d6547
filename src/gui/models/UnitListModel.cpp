/*
 * Lists units with a state that can be filled in after the rows are shown. setRows replaces the
 * whole list, then findUnit gives the row for a name and setState updates that row alone. The row
 * number should be used before the next sort, since sorting moves the rows. Display and sorting
 * both go through cellText, so rows are ordered by what the user sees.
 */
#include "gui/models/UnitListModel.h"

#include "util/ListViewCompare.h"
#include "util/LocaleText.h"

#include <QColor>

namespace quillon::gui {

namespace {

const ListColumn kColumns[] = {
    {"Unit", 160},
    {"Compiler", 130},
    {"Platform", 70},
    {"Read", 60},
};

} // namespace

QString unitStateText(UnitListRow::State state)
{
    switch (state) {
    case UnitListRow::State::Whole:
        return QStringLiteral("whole");
    case UnitListRow::State::InPart:
        return QStringLiteral("in part");
    case UnitListRow::State::NotRead:
        return QStringLiteral("not read");
    case UnitListRow::State::Unknown:
        // Unknown leaves the switch and gives the empty text, so a unit not read yet has a blank
        // cell.
        break;
    }
    return {};
}

UnitListModel::UnitListModel(QObject* parent) : RowOrderModel(kColumns, parent) {}

void UnitListModel::setRows(std::vector<UnitListRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// A linear search in the current order. If two names differ only in case, the upper one is found.
int UnitListModel::findUnit(const QString& name) const
{
    for (size_t r = 0; r < m_rows.size(); ++r)
        if (sameTextIgnoringCase(m_rows[r].name, name))
            return static_cast<int>(r);
    return -1;
}

void UnitListModel::setState(int row, UnitListRow::State state, const QString& problem)
{
    if (row < 0 || row >= rowCount())
        return;
    UnitListRow& r = m_rows[static_cast<size_t>(row)];
    // Setting the same state and problem again makes no view repaint.
    if (r.state == state && r.problem == problem)
        return;
    r.state = state;
    r.problem = problem;
    // The whole row is announced, not just the Read cell, because the problem is the tool tip of
    // every cell in it. The row keeps its place even when the list was sorted by Read.
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

int UnitListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QString UnitListModel::cellText(int row, int column) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const UnitListRow& r = m_rows[static_cast<size_t>(row)];
    switch (column) {
    case NameColumn:
        return r.name;
    case CompilerColumn:
        // The dash is made here and the row's field stays empty. Sorting sees the dash as well, so
        // units without a compiler are compared by "-".
        return r.compiler.isEmpty() ? QStringLiteral("-") : r.compiler;
    case PlatformColumn:
        return r.platform.isEmpty() ? QStringLiteral("-") : r.platform;
    case ReadColumn:
        return unitStateText(r.state);
    default:
        return {};
    }
}

QVariant UnitListModel::cellData(int row, int column, int role) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const UnitListRow& r = m_rows[static_cast<size_t>(row)];
    // Unknown is not a fault: a unit still waiting to be read gets neither the tool tip nor the
    // colour.
    const bool faulty = r.state == UnitListRow::State::InPart || r.state == UnitListRow::State::NotRead;
    if (role == Qt::ToolTipRole && faulty && !r.problem.isEmpty())
        return r.problem;
    // A unit that does not read whole stands out in its last column.
    if (role == Qt::ForegroundRole && faulty && column == ReadColumn)
        return QColor(Qt::darkRed);
    return {};
}

// The texts are built anew at each sort, so states set since the last one count. Nothing is kept
// that setState would have to drop.
std::vector<uint32_t> UnitListModel::sortedOrder(int column)
{
    std::vector<QString> texts;
    texts.reserve(m_rows.size());
    std::vector<uint32_t> order(m_rows.size());
    for (size_t r = 0; r < m_rows.size(); ++r) {
        texts.push_back(cellText(static_cast<int>(r), column));
        order[r] = static_cast<uint32_t>(r);
    }
    // The sort rearranges order alone. The rows stay put until applyOrder, which keeps the row
    // numbers in it valid.
    sortRowsByTexts(order, ListViewColumn(std::move(texts)));
    return order;
}

void UnitListModel::applyOrder(const std::vector<uint32_t>& order)
{
    reorderRows(m_rows, order);
}

} // namespace quillon::gui
