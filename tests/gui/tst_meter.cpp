// The progress meter and dialog and the sorted list box, on the offscreen
// platform.

#include "gui/ProgressDialog.h"
#include "gui/ProgressMeter.h"
#include "gui/SortedListBox.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QTest>

using namespace quillon;
using namespace quillon::gui;

namespace {

class CountingMeter : public ProgressMeter {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        ++paints;
        ProgressMeter::paintEvent(e);
    }
};

} // namespace

class TestMeter : public QObject {
    Q_OBJECT
private slots:
    void meterValues();
    void meterRepaintsOnlyOnPercentChange();
    void meterDrawsFilledPart();
    void meterForm();
    void sortedListBox();
};

void TestMeter::meterValues()
{
    ProgressMeter m;
    QCOMPARE(m.Total(), 1);
    QCOMPARE(m.Percent(), 0);
    m.setTotal(0);
    QCOMPARE(m.Total(), 1);
    m.setTotal(200);
    m.setCompleted(500); // above Total: stored as Total
    QCOMPARE(m.Completed(), 200);
    QCOMPARE(m.Percent(), 100);
    m.setCompleted(199);
    QCOMPARE(m.Percent(), 99); // truncated
    m.setTotal(100);           // Completed 199 cannot stay above Total
    QCOMPARE(m.Completed(), 100);
    m.setTotal(2000000000);
    m.setCompleted(1999999999);
    QCOMPARE(m.Percent(), 99); // no overflow in Completed * 100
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
    QCOMPARE(m.paints, 0); // still 0%
    for (int i = 1; i <= 1000; ++i)
        m.setCompleted(i);
    QCOMPARE(m.paints, 100); // once per whole percent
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
    ProgressMeter m;
    m.resize(157, 20);
    m.setTotal(2);
    m.setCompleted(1);
    const QImage img = m.grab().toImage();
    QCOMPARE(img.pixelColor(10, 10), QColor(128, 0, 128)); // filled, left of the text
    QCOMPARE(img.pixelColor(145, 10), QColor(Qt::white));  // empty, right of the text
}

void TestMeter::meterForm()
{
    ProgressDialog form;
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
    ProgressMeter* meter = form.findChild<ProgressMeter*>("ExpFuncMeter");
    QVERIFY(meter);
    QCOMPARE(meter->geometry(), QRect(3, 21, 157, 20));
    QCOMPARE(meter->foreColor(), QColor(128, 0, 128));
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

void TestMeter::sortedListBox()
{
    SortedListBox box;
    QCOMPARE(box.add("SetX", QVariant(1)), 0);
    QCOMPARE(box.add("Setup", QVariant(2)), 0); // goes before SetX
    QCOMPARE(box.add("alpha", QVariant(3)), 0);
    QCOMPARE(box.add("SETUP", QVariant(4)), 2); // after the equal "Setup"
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
