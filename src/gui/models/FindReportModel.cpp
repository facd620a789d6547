/*
 * Holds the folder search's rows and picks each cell's text straight out of its row, for display
 * and for sorting alike. Rows arrive in blocks through appendRows and leave together through
 * clear. Sorting is driven by the base class, which asks sortedOrder for an order and has
 * applyOrder carry it out, so a row's number holds only until the next sort. The last column comes
 * and goes with a flag that columnCount reads, and that count bounds what can be shown or sorted.
 */
#include "gui/models/FindReportModel.h"

#include "util/ListViewCompare.h"

namespace quillon::gui {

namespace {

const QString& cellOf(const FindReportRow& row, int column)
{
    // The function returns a reference, so the empty text has to outlive the call.
    static const QString none;
    const FileRowTexts& t = row.texts;
    switch (column) {
    case FindReportModel::MatchedColumn:
        return row.matched;
    case FindReportModel::NameColumn:
        return t.name;
    case FindReportModel::LocationColumn:
        return t.location;
    case FindReportModel::TypeColumn:
        return t.type;
    case FindReportModel::SharedColumn:
        return t.shared;
    default:
        break;
    }
    // The columns handled above need no facts. The ones below read through t.facts, so this check
    // must stay between the two switches.
    if (!t.facts)
        return none;
    switch (column) {
    case FindReportModel::SizeColumn:
        return t.facts->size;
    case FindReportModel::ModifiedColumn:
        return t.facts->modified;
    case FindReportModel::CreatedColumn:
        return t.facts->created;
    case FindReportModel::LastAccessColumn:
        return t.facts->lastAccess;
    case FindReportModel::LinksColumn:
        return t.facts->links;
    default:
        return none;
    }
}

// The widths the report starts with; TotLinks keeps the view's default.
const ListColumn kColumns[FindReportModel::ColumnCount] = {
    {"Name", 120},    {"Location", 140}, {"Size", 60, true},  {"Type", 55},    {"Shared", 46},
    {"Modified", 80}, {"Created", 80},   {"Last Access", 80}, {"TotLinks", 0}, {"Matched", 200},
};

} // namespace

FindReportModel::FindReportModel(QObject* parent) : RowOrderModel(kColumns, parent) {}

void FindReportModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_rows.shrink_to_fit();
    endResetModel();
}

void FindReportModel::appendRows(std::vector<FindReportRow> rows)
{
    // An empty block would announce a range whose last row lies before its first.
    if (rows.empty())
        return;
    // The range is inclusive: with 3 rows held and 2 arriving, it runs from 3 to 4.
    const int first = static_cast<int>(m_rows.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
    // Into an empty report the whole vector is taken over, with no row moved singly.
    if (m_rows.empty()) {
        m_rows = std::move(rows);
    } else {
        m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    }
    endInsertRows();
}

void FindReportModel::setMatchedColumnShown(bool shown)
{
    // Without this, a repeated call would announce a column that is already there, or remove one
    // that is not.
    if (shown == m_matchedShown)
        return;
    if (shown)
        beginInsertColumns(QModelIndex(), MatchedColumn, MatchedColumn);
    else
        beginRemoveColumns(QModelIndex(), MatchedColumn, MatchedColumn);
    // The flag changes between the begin and end calls because columnCount answers from it, and
    // views expect the new count once the end call is made.
    m_matchedShown = shown;
    if (shown)
        endInsertColumns();
    else
        endRemoveColumns();
}

QString FindReportModel::cellText(int row, int column) const
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()) || column < 0 || column >= columnCount())
        return {};
    return cellOf(m_rows[static_cast<size_t>(row)], column);
}

int FindReportModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // Works because MatchedColumn is the last column: its value, 9, is also the number of columns
    // before it, and ColumnCount is 10.
    return m_matchedShown ? ColumnCount : MatchedColumn;
}

int FindReportModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

std::vector<uint32_t> FindReportModel::sortedOrder(int column)
{
    // The order starts as 0, 1, 2 and so on, and texts[r] belongs to row r, so the sort can find a
    // row's text by its number.
    const size_t n = m_rows.size();
    std::vector<QString> texts;
    texts.reserve(n);
    std::vector<uint32_t> order(n);
    for (size_t r = 0; r < n; ++r) {
        texts.push_back(cellOf(m_rows[r], column));
        order[r] = static_cast<uint32_t>(r);
    }
    sortRowsByTexts(order, ListViewColumn(std::move(texts)));
    return order;
}

void FindReportModel::applyOrder(const std::vector<uint32_t>& order)
{
    reorderRows(m_rows, order);
}

} // namespace quillon::gui
