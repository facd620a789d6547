// The progress meter and dialog, the Export page's list model and the sorted
// list box, on the offscreen platform.

#include "gui/ExportListModel.h"
#include "gui/SortedListBox.h"
#include "gui/TMeterForm.h"
#include "gui/TNeatoMeter.h"
#include "package/ExportNames.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPersistentModelIndex>
#include <QScreen>
#include <QTest>

using namespace quillon;
using namespace quillon::gui;

namespace {

class CountingMeter : public TNeatoMeter {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        ++paints;
        TNeatoMeter::paintEvent(e);
    }
};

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

class TestMeter : public QObject {
    Q_OBJECT
private slots:
    void meterValues();
    void meterRepaintsOnlyOnPercentChange();
    void meterDrawsFilledPart();
    void meterForm();

    void exportListing();
    void exportSorting();
    void sortedListBox();
};

void TestMeter::meterValues()
{
    TNeatoMeter m;
    QCOMPARE(m.Total(), 1);
    QCOMPARE(m.Percent(), 0);
    m.setTotal(0);
    QCOMPARE(m.Total(), 1);
    m.setTotal(200);
    m.setCompleted(500);  // above Total: stored as Total
    QCOMPARE(m.Completed(), 200);
    QCOMPARE(m.Percent(), 100);
    m.setCompleted(199);
    QCOMPARE(m.Percent(), 99);  // truncated
    m.setTotal(100);            // Completed 199 cannot stay above Total
    QCOMPARE(m.Completed(), 100);
    m.setTotal(2000000000);
    m.setCompleted(1999999999);
    QCOMPARE(m.Percent(), 99);  // no overflow in Completed * 100
}

void TestMeter::meterRepaintsOnlyOnPercentChange()
{
    CountingMeter m;
    m.resize(157, 20);
    m.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    QCoreApplication::processEvents();
    m.paints = 0;

    // No event processing below: every paint counted is a synchronous one.
    m.setCompleted(0);
    m.setTotal(1000);
    QCOMPARE(m.paints, 0);  // still 0%
    for (int i = 1; i <= 1000; ++i)
        m.setCompleted(i);
    QCOMPARE(m.paints, 100);  // once per whole percent
    m.setCompleted(1000);
    m.setTotal(1000);
    QCOMPARE(m.paints, 100);
    m.setCompleted(0);
    QCOMPARE(m.paints, 101);

    // The meter protocol for N = 100 shows 0, 12, ..., 96, 100: nine paints.
    m.paints = 0;
    MeterProtocol p(&m, 100);
    for (uint32_t i = 0; i < 100; ++i)
        p.update(i);
    p.finish();
    QCOMPARE(m.paints, 9);
    QCOMPARE(m.Percent(), 100);
}

void TestMeter::meterDrawsFilledPart()
{
    TNeatoMeter m;
    m.resize(157, 20);
    m.setTotal(2);
    m.setCompleted(1);
    const QImage img = m.grab().toImage();
    QCOMPARE(img.pixelColor(10, 10), QColor(128, 0, 128));  // filled, left of the text
    QCOMPARE(img.pixelColor(145, 10), QColor(Qt::white));   // empty, right of the text
}

void TestMeter::meterForm()
{
    TMeterForm form;
    QCOMPARE(form.size(), QSize(164, 45));
    QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(form.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(form.findChild<QFrame*>("Panel1"), form.Panel1);
    QCOMPARE(form.findChild<QFrame*>("Shape1"), form.Shape1);
    QLabel* label = form.findChild<QLabel*>("Label1");
    QCOMPARE(label->text(), "Retrieving Exported Functions...");
    // The whole caption shows: the label holds its text and lies on the dialog.
    QVERIFY(label->width() >= label->sizeHint().width());
    QVERIFY(label->height() >= label->sizeHint().height());
    QVERIFY(form.rect().contains(label->geometry()));
    TNeatoMeter* meter = form.findChild<TNeatoMeter*>("ExpFuncMeter");
    QVERIFY(meter);
    QCOMPARE(meter->geometry(), QRect(3, 21, 157, 20));
    QCOMPARE(meter->ForeColor(), QColor(128, 0, 128));
    QCOMPARE(meter->Completed(), 0);
    QCOMPARE(meter->Percent(), 0);

    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect screen = form.screen()->availableGeometry();
    QVERIFY(qAbs(form.geometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(form.geometry().center().y() - screen.center().y()) <= 1);
    form.close();
    QVERIFY(form.isHidden());
}

void TestMeter::exportListing()
{
    ExportNameList table(1);
    table.add("Beta", 5, 0x1000);
    table.add("alpha", 0, 0x2A40);
    table.add("Gamma", 70, 0, false);  // ordinal index outside the address table

    ExportListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    RecordingMeter meter;
    QCOMPARE(FillExportList(model, table, &meter), "Exported Functions: 3");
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
    QVERIFY(!model.data(model.index(3, 0)).isValid());

    model.clear();
    QCOMPARE(model.rowCount(), 0);
    const ExportNameList empty;
    QCOMPARE(FillExportList(model, empty, &meter), "Exported Functions: 0");
    QCOMPARE(model.rowCount(), 0);
}

void TestMeter::exportSorting()
{
    ExportNameList table(1);
    table.add("b", 9, 0x0000A000);  // Ord 10
    table.add("C", 8, 0x00001000);  // Ord 9
    table.add("a", 99, 0x00009000);  // Ord 100
    table.add("b", 0, 0x80000000);  // Ord 1
    ExportListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    FillExportList(model, table, nullptr);
    const QPersistentModelIndex followed = model.index(1, 2);  // "C"

    model.sort(ExportListModel::OrdColumn, Qt::DescendingOrder);  // always ascending
    QCOMPARE(column(model, 1), QStringList({"1", "9", "10", "100"}));
    QCOMPARE(followed.row(), 1);
    QCOMPARE(followed.data().toString(), "C");

    model.sortByColumn(ExportListModel::AddrColumn);
    QCOMPARE(column(model, 0), QStringList({"$00001000", "$00009000", "$0000A000", "$80000000"}));

    // By name, twice: ascending both times; the two "b" rows keep the order
    // they had (by address).
    for (int click = 0; click < 2; ++click) {
        model.sortByColumn(ExportListModel::NameColumn);
        QCOMPARE(column(model, 2), QStringList({"C", "a", "b", "b"}));  // case-sensitive, C locale
        QCOMPARE(column(model, 0).mid(2), QStringList({"$0000A000", "$80000000"}));
    }
    QCOMPARE(followed.data().toString(), "C");
    QCOMPARE(followed.row(), 0);
}

void TestMeter::sortedListBox()
{
    SortedListBox box;
    QCOMPARE(box.add("SetX", QVariant(1)), 0);
    QCOMPARE(box.add("Setup", QVariant(2)), 0);  // goes before SetX
    QCOMPARE(box.add("alpha", QVariant(3)), 0);
    QCOMPARE(box.add("SETUP", QVariant(4)), 2);  // after the equal "Setup"
    QCOMPARE(box.count(), 4);
    QStringList order;
    QList<int> data;
    for (int i = 0; i < box.count(); ++i) {
        order << box.textAt(i);
        data << box.dataAt(i).toInt();
    }
    QCOMPARE(order, QStringList({"alpha", "Setup", "SETUP", "SetX"}));
    QCOMPARE(data, QList<int>({3, 2, 4, 1}));
    QVERIFY(!box.dataAt(9).isValid());
}

QTEST_MAIN(TestMeter)
#include "tst_meter.moc"
