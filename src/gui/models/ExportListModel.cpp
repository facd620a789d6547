#include "gui/models/ExportListModel.h"

#include "package/ExportText.h"
#include "util/ListViewCompare.h"

#include <algorithm>

namespace quillon::gui {

namespace {

// The nominal widths; the Export page fits them to its font.
const ListColumn kColumns[ExportListModel::ColumnCount] = {{"Addr", 67}, {"Ord", 35, true}, {"Name", 337}};

} // namespace

ExportListModel::ExportListModel(QObject* parent) : RowOrderModel(kColumns, parent) {}

void ExportListModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_table = nullptr;
    for (auto& r : m_ranks)
        r.clear();
    m_appendFirst = -1;
    endResetModel();
}

void ExportListModel::setNameEncoding(NameEncoding encoding)
{
    if (encoding == m_encoding)
        return;
    beginResetModel();
    m_encoding = encoding;
    for (auto& r : m_ranks)
        r.clear();
    endResetModel();
}

void ExportListModel::beginAppend(const ExportNameTable* table, uint32_t count)
{
    if (m_table != table && !m_rows.empty())
        clear();
    m_table = table;
    for (auto& r : m_ranks)
        r.clear();
    m_rows.reserve(m_rows.size() + count);
    // The rows go in as one block; nothing looks at the list until the
    // listing ends, so one insert notification serves them all.
    if (count > 0) {
        m_appendFirst = static_cast<int>(m_rows.size());
        beginInsertRows(QModelIndex(), m_appendFirst, m_appendFirst + static_cast<int>(count) - 1);
    }
}

void ExportListModel::appendRow(uint32_t exportIndex)
{
    m_rows.push_back(exportIndex);
}

void ExportListModel::endAppend()
{
    if (m_appendFirst >= 0) {
        m_appendFirst = -1;
        endInsertRows();
    }
}

int ExportListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QString ExportListModel::columnText(const ExportEntry& e, int column) const
{
    switch (column) {
    case AddrColumn:
        return exportAddressText(e);
    case OrdColumn:
        return exportOrdinalText(e);
    case NameColumn:
        return exportNameText(e, m_encoding);
    }
    return {};
}

QString ExportListModel::cellText(int row, int column) const
{
    if (!m_table || row < 0 || row >= static_cast<int>(m_rows.size()))
        return {};
    return columnText(m_table->entry(m_rows[static_cast<size_t>(row)]), column);
}

QString ExportListModel::declarationText(int row) const
{
    if (!m_table || row < 0 || row >= static_cast<int>(m_rows.size()))
        return {};
    return exportDeclarationText(m_table->entry(m_rows[static_cast<size_t>(row)]), m_encoding);
}

QVariant ExportListModel::cellData(int row, int column, int role) const
{
    if (role == Qt::ToolTipRole && column == NameColumn) {
        const QString declaration = declarationText(row);
        return declaration.isEmpty() ? QVariant() : QVariant(declaration);
    }
    return {};
}

std::vector<uint32_t> ExportListModel::columnRanks(int column) const
{
    // Cells depend only on the export, so the ranks cover every export of
    // the table (and any row beyond it, which shows empty cells).
    uint32_t n = m_table->count();
    for (uint32_t i : m_rows)
        n = std::max(n, i + 1);
    std::vector<QString> texts;
    texts.reserve(n);
    for (uint32_t i = 0; i < n; ++i)
        texts.push_back(i < m_table->count() ? columnText(m_table->entry(i), column) : QString());
    std::vector<uint32_t> order(n);
    for (uint32_t i = 0; i < n; ++i)
        order[i] = i;
    // Names are ranked starting from their byte order, which is close to
    // the collation order; a linker writes them in that order anyway.
    if (column == NameColumn) {
        std::vector<std::string_view> names(n);
        for (uint32_t i = 0; i < n && i < m_table->count(); ++i)
            names[i] = m_table->name(i);
        auto byBytes = [&names](uint32_t a, uint32_t b) { return names[a] < names[b]; };
        if (!std::is_sorted(order.begin(), order.end(), byBytes))
            std::stable_sort(order.begin(), order.end(), byBytes);
    }
    return listViewRanks(ListViewColumn(std::move(texts)), std::move(order));
}

std::vector<uint32_t> ExportListModel::sortedOrder(int column)
{
    if (!m_table)
        return {};
    // The first sort by a column ranks all its cells; every sort by it
    // then orders the rows by rank, stably, in linear time.
    std::vector<uint32_t>& rank = m_ranks[static_cast<size_t>(column)];
    if (rank.empty())
        rank = columnRanks(column);
    const size_t n = m_rows.size();
    std::vector<uint32_t> rowRank(n);
    std::vector<uint32_t> order(n);
    for (size_t r = 0; r < n; ++r) {
        rowRank[r] = rank[m_rows[r]];
        order[r] = static_cast<uint32_t>(r);
    }
    sortRowsByRank(order, rowRank);
    return order;
}

void ExportListModel::applyOrder(const std::vector<uint32_t>& order)
{
    reorderRows(m_rows, order);
}

QString fillExportList(ExportListModel& list, const ExportNameTable& table, MeterSink* meter)
{
    const uint32_t n = table.count();
    MeterProtocol progress(meter, n);
    list.beginAppend(&table, n);
    for (uint32_t i = 0; i < n; ++i) {
        list.appendRow(i);
        progress.update(i);
    }
    list.endAppend();
    progress.finish();
    return exportCountPanelText(n);
}

} // namespace quillon::gui
