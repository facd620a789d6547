#pragma once
// The Units page's list: the compiled units of the open file, each with its
// compiler, platform and how it reads. The compiler and platform come from
// the unit's magic alone, so the list shows at once; how far a unit reads
// is known once it has been read (state Unknown until then).

#include "gui/models/RowOrderModel.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace quillon::gui {

struct UnitListRow {
    enum class State : uint8_t {
        Unknown, // not read yet
        Whole,   // read to its end
        InPart,  // read up to a fault
        NotRead, // not a unit this program reads (problem says why)
    };
    QString name;
    uint64_t offset = 0; // where its image starts in the file (0 for a .dcu)
    QString compiler;    // empty when the magic names none
    QString platform;
    State state = State::Unknown;
    QString problem; // why it reads in part or not at all
};

class UnitListModel : public RowOrderModel {
    Q_OBJECT
public:
    enum Column { NameColumn, CompilerColumn, PlatformColumn, ReadColumn, ColumnCount };

    explicit UnitListModel(QObject* parent = nullptr);

    void setRows(std::vector<UnitListRow> rows);
    void clear() { setRows({}); }
    const std::vector<UnitListRow>& rows() const { return m_rows; }
    const UnitListRow& row(int r) const { return m_rows[static_cast<size_t>(r)]; }
    // The row of a unit by name, ignoring case; -1 when none.
    int findUnit(const QString& name) const;
    // How the unit of row reads, once it has been read.
    void setState(int row, UnitListRow::State state, const QString& problem);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QString cellText(int row, int column) const override;

protected:
    QVariant cellData(int row, int column, int role) const override;
    std::vector<uint32_t> sortedOrder(int column) override;
    void applyOrder(const std::vector<uint32_t>& order) override;

private:
    std::vector<UnitListRow> m_rows;
};

// "whole", "in part", "not read", "" (not read yet).
QString unitStateText(UnitListRow::State state);

} // namespace quillon::gui
