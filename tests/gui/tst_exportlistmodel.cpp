// The Export page's list model: the export listing into it under the meter
// protocol, its cells, and sorting by a column.

#include "gui/models/ExportListModel.h"
#include "package/ExportNames.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QTest>

using namespace quillon;
using namespace quillon::gui;

namespace {

// Two tests fill an ExportListModel from small hand-built tables through fillExportList and read
// the cells back with the column helper. The first checks the listing, the meter calls, clearing
// and an empty table; the second sorts by each column and watches a persistent index follow its
// row. Qt's model tester stays attached in both, so a wrong model signal fails the test as well.
class RecordingMeter : public MeterSink {
public:
    QStringList calls;
    void setTotal(int total) override { calls << QStringLiteral("T%1").arg(total); }
    void setCompleted(int completed) override { calls << QStringLiteral("C%1").arg(completed); }
};

QStringList column(const ExportListModel& m, int col)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.data(m.index(r, col)).toString();
    return out;
}

} // namespace

class TestExportListModel : public QObject {
    Q_OBJECT
private slots:
    void exportListing();
    void exportSorting();
};

void TestExportListModel::exportListing()
{
    // The table's base of 1 is added to each zero-based index to give the Ord cell: 5 shows as 6,
    // 0 as 1 and 70 as 71.
    ExportNameList table(1);
    table.add("Beta", 5, 0x1000);
    table.add("alpha", 0, 0x2A40);
    table.add("Gamma", 70, 0, false); // ordinal index outside the address table

    ExportListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    RecordingMeter meter;
    QCOMPARE(fillExportList(model, table, &meter), "Exported Functions: 3");
    // Both setters write to one list, so this checks their order too: completed goes to 0 before
    // the total is set.
    QCOMPARE(meter.calls, QStringList({"C0", "T3", "C3"}));
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), "Addr");
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), "Ord");
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), "Name");
    QCOMPARE(column(model, 0), QStringList({"$00001000", "$00002A40", "<outside address table>"}));
    QCOMPARE(column(model, 1), QStringList({"6", "1", "71"}));
    QCOMPARE(column(model, 2), QStringList({"Beta", "alpha", "Gamma"}));
    QVERIFY(model.data(model.index(0, 1), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
    // Row 3 is one past the last, so index() gives an invalid index and data() must answer with an
    // empty QVariant.
    QVERIFY(!model.data(model.index(3, 0)).isValid());

    model.clear();
    QCOMPARE(model.rowCount(), 0);
    const ExportNameList empty;
    QCOMPARE(fillExportList(model, empty, &meter), "Exported Functions: 0");
    QCOMPARE(model.rowCount(), 0);
}

void TestExportListModel::exportSorting()
{
    ExportNameList table(1);
    table.add("b", 9, 0x0000A000);  // Ord 10
    table.add("C", 8, 0x00001000);  // Ord 9
    table.add("a", 99, 0x00009000); // Ord 100
    table.add("b", 0, 0x80000000);  // Ord 1
    ExportListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    fillExportList(model, table, nullptr);
    const QPersistentModelIndex followed = model.index(1, 2); // "C"

    model.sort(ExportListModel::OrdColumn, Qt::DescendingOrder); // always ascending
    // Compared as text, "10" and "100" would come before "9".
    QCOMPARE(column(model, 1), QStringList({"1", "9", "10", "100"}));
    // "C" has Ord 9, which is second both before and after the sort, so the text is checked along
    // with the row.
    QCOMPARE(followed.row(), 1);
    QCOMPARE(followed.data().toString(), "C");

    model.sortByColumn(ExportListModel::AddrColumn);
    // $80000000 comes last only if addresses compare as unsigned.
    QCOMPARE(column(model, 0), QStringList({"$00001000", "$00009000", "$0000A000", "$80000000"}));

    // By name, twice: ascending both times; the two "b" rows keep the order
    // they had (by address).
    for (int click = 0; click < 2; ++click) {
        model.sortByColumn(ExportListModel::NameColumn);
        QCOMPARE(column(model, 2), QStringList({"C", "a", "b", "b"})); // case-sensitive, C locale
        QCOMPARE(column(model, 0).mid(2), QStringList({"$0000A000", "$80000000"}));
    }
    QCOMPARE(followed.data().toString(), "C");
    QCOMPARE(followed.row(), 0);
}

QTEST_MAIN(TestExportListModel)
#include "tst_exportlistmodel.moc"
