#pragma once
// The SmartFind page's report: a table model over the rows of the folder
// search. A row keeps the texts the core made for its file
// (search/FindReport.h) and the file's path as bytes; the cells are picked
// from those texts when the view asks for them, so a row costs no item
// object and no list of cell strings.
//
// Columns: Name, Location, Size (right-aligned), Type, Shared, Modified,
// Created, Last Access, TotLinks; the fact columns are empty for a file
// whose facts could not be read. A search with a content condition adds
// "Matched" after them: what each package found holds that the condition
// asked for.
//
// Sorting is the list models' shared one (RowOrderModel.h).

#include "gui/models/RowOrderModel.h"
#include "package/PackageFileText.h"

#include <string>
#include <vector>

namespace quillon::gui {

// One file of the report.
struct FindReportRow {
    FileRowTexts texts;
    // The file's own bytes, which the texts may not give back; loading the
    // package takes these.
    std::string path;
    // What the search's content condition found in it ("unit Classes");
    // empty for a search without one.
    QString matched;
};

class FindReportModel : public RowOrderModel {
    Q_OBJECT
public:
    enum Column {
        NameColumn,
        LocationColumn,
        SizeColumn,
        TypeColumn,
        SharedColumn,
        ModifiedColumn,
        CreatedColumn,
        LastAccessColumn,
        LinksColumn,
        MatchedColumn, // only while shown (setMatchedColumnShown)
        ColumnCount
    };

    explicit FindReportModel(QObject* parent = nullptr);

    // Empties the report.
    void clear();
    // Appends the rows at the end, in their order, as one insertion.
    void appendRows(std::vector<FindReportRow> rows);
    // Adds or removes the "Matched" column (removed at first).
    void setMatchedColumnShown(bool shown);
    bool matchedColumnShown() const { return m_matchedShown; }

    // The row shown at a position, in the current order.
    const FindReportRow& row(int row) const { return m_rows[static_cast<size_t>(row)]; }
    // The text of a cell (what DisplayRole gives); empty outside the table.
    QString cellText(int row, int column) const override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;

protected:
    std::vector<uint32_t> sortedOrder(int column) override;
    void applyOrder(const std::vector<uint32_t>& order) override;

private:
    std::vector<FindReportRow> m_rows;
    bool m_matchedShown = false;
};

} // namespace quillon::gui
