#pragma once
// The Export page's list: a table model over the module's export view. A
// row is only the index of a named export; its texts are made when the view
// asks for them, so 50,000 exports cost 50,000 integers, not item objects.
//
// Columns: "Addr" ("$" + 8 hexadecimal digits, the RVA), "Ord" (decimal,
// right-aligned), "Name" (the raw name in the package's encoding, the ANSI
// code page by default). Damaged entries show the texts of
// package/ExportText.h. A mangled name's declaration is the tool tip of its
// Name cell: the column keeps the name the package exports, and sorts by it.
//
// Sorting is the list models' shared one (RowOrderModel.h). The first sort
// by a column ranks its cells once; later sorts by it take linear time.

#include "gui/models/RowOrderModel.h"
#include "package/ExportNames.h"
#include "package/MeterProtocol.h"

#include <array>
#include <cstdint>
#include <vector>

namespace quillon::gui {

class ExportListModel : public RowOrderModel {
    Q_OBJECT
public:
    enum Column { AddrColumn, OrdColumn, NameColumn, ColumnCount };

    explicit ExportListModel(QObject* parent = nullptr);

    // Empties the list. Call it before the table's module is closed.
    void clear();
    // How the names are read (kept over clear()); set it before appending.
    void setNameEncoding(NameEncoding encoding);

    // Appending, as the export listing does it: begin with the table the
    // rows come from and how many will follow, append row indices, end.
    // Rows of another table already in the list are dropped first.
    void beginAppend(const ExportNameTable* table, uint32_t count);
    void appendRow(uint32_t exportIndex);
    void endAppend();

    // The export index shown in a row, in the current order.
    uint32_t exportIndex(int row) const { return m_rows[static_cast<size_t>(row)]; }
    // The text of a cell (what DisplayRole gives).
    QString cellText(int row, int column) const override;
    // The declaration of a row's mangled name (the Name cell's tool tip);
    // empty for other names.
    QString declarationText(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;

protected:
    // The Name cell's tool tip.
    QVariant cellData(int row, int column, int role) const override;
    std::vector<uint32_t> sortedOrder(int column) override;
    void applyOrder(const std::vector<uint32_t>& order) override;

private:
    QString columnText(const ExportEntry& e, int column) const;
    std::vector<uint32_t> columnRanks(int column) const;

    const ExportNameTable* m_table = nullptr;
    NameEncoding m_encoding = NameEncoding::Ansi;
    std::vector<uint32_t> m_rows;
    int m_appendFirst = -1; // first row of an open append, -1 when none
    // Per column, the rank of every export's cell (empty until the first
    // sort by that column); dropped with the rows.
    std::array<std::vector<uint32_t>, ColumnCount> m_ranks;
};

// The export listing into the Export page's list: under the meter protocol
// over every name of the export view, every named export appended in name-table order.
// Returns the count panel's text, "Exported Functions: N".
QString fillExportList(ExportListModel& list, const ExportNameTable& table, MeterSink* meter);

} // namespace quillon::gui
