#pragma once
// The sorting that every list model shares. Sorting follows the list
// views' rule (util/ListViewCompare.h): every sort() is ascending, whatever
// order the view asks for, so a click on a header sorts ascending at every
// click, and rows that compare equal keep their order. A held or current
// row (any persistent index) follows its row to its new place. Connect the
// header's sectionClicked to sortByColumn (and leave the view's own sorting
// off) so that no descending indicator appears.
//
// A model derived from this one gives its columns (a table of ListColumn),
// its rows' count and cell texts (rowCount, cellText), says how its rows
// order by a column (sortedOrder) and moves its rows into an order
// (applyOrder, usually reorderRows on its vector of rows); the headings,
// the cells' roles, the notifications and the persistent indices are done
// here.

#include <QAbstractTableModel>

#include <cstdint>
#include <span>
#include <vector>

namespace quillon::gui {

// A column of a list: its heading, the width it starts with (0: the view's
// default) and whether its texts are aligned to the right.
struct ListColumn {
    const char* title;
    int width;
    bool rightAligned = false;
};

class RowOrderModel : public QAbstractTableModel {
    Q_OBJECT
public:
    RowOrderModel(std::span<const ListColumn> columns, QObject* parent);

    // The text of a cell (what DisplayRole gives).
    virtual QString cellText(int row, int column) const = 0;

    // The width a column starts with; 0 outside the table.
    int columnWidth(int column) const;

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // DisplayRole gives cellText, TextAlignmentRole the right alignment of
    // the columns that have it, the other roles cellData; nothing outside
    // the table.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Sorts the rows ascending by the column; nothing happens for a column
    // outside the table or fewer than two rows.
    void sortByColumn(int column);
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
    // A cell's other roles (a tool tip, ...); none by default.
    virtual QVariant cellData(int row, int column, int role) const;

    // The rows in their sorted order: the k-th entry is the row that goes
    // to position k. An order that is not one entry for each row leaves the
    // rows as they are.
    virtual std::vector<uint32_t> sortedOrder(int column) = 0;
    // Puts the rows into that order.
    virtual void applyOrder(const std::vector<uint32_t>& order) = 0;

    // rows[k] becomes the old rows[order[k]].
    template <class Row>
    static void reorderRows(std::vector<Row>& rows, const std::vector<uint32_t>& order)
    {
        std::vector<Row> sorted;
        sorted.reserve(rows.size());
        for (uint32_t from : order)
            sorted.push_back(std::move(rows[from]));
        rows.swap(sorted);
    }

private:
    std::span<const ListColumn> m_columns;
};

} // namespace quillon::gui
