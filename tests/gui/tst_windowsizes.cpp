// The window at other sizes: it opens at its smallest size, and enlarged,
// the lists and views grow while buttons, check boxes and status panels
// keep their size and their place at the edge they sit by. And the meter
// on a screen scaled twice over.

#include "gui/Dialogs.h"
#include "gui/MainWindow.h"
#include "gui/ProgressMeter.h"
#include "support/ScriptedDialogs.h"
#include "support/TempPrefix.h"
#include "support/WindowPages.h"

#include <QApplication>
#include <QImage>
#include <QTabWidget>
#include <QTest>

using namespace quillon;
using namespace quillon::gui;
using namespace quillon::test;

namespace {

// How a control behaves when the window grows.
enum class Resizing {
    Grows,       // wider and taller
    GrowsWide,   // wider, as tall
    GrowsTall,   // taller, as wide
    TopLeft,     // same size, same place from the top left corner
    TopRight,    // same size, same place from the top right corner
    BottomLeft,  // ... from the bottom left corner
    BottomRight, // ... from the bottom right corner
    Centred,     // same size, centred on its page
};

// A control by its path of object names below its page ("bar/panel0").
QWidget* control(QWidget* page, const QString& path)
{
    QWidget* w = page;
    // Each name is looked up at any depth below the widget found so far, so
    // "ExpFuncStatusBar/panel0" finds the bar first and then that bar's own panel0, not one of
    // another bar. A name that is not found makes w null, the remaining names are skipped, and the
    // caller gets null.
    for (const QString& name : path.split(u'/'))
        if (w)
            w = w->findChild<QWidget*>(name);
    return w;
}

// The rectangle of w in the page's coordinates. mapTo needs page to be an ancestor of w, which
// holds for whatever control() finds below it.
QRect placeOn(QWidget* w, QWidget* page)
{
    return QRect(w->mapTo(page, QPoint(0, 0)), w->size());
}

} // namespace

// The test table keeps its values by metatype, so addColumn<Resizing> and QFETCH need this
// declaration. It has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Resizing)

class TestWindowSizes : public QObject {
    Q_OBJECT

private:
    // Declared before m_form, so that the window is destroyed first even if cleanupTestCase does
    // not run to its end.
    std::unique_ptr<test::TempPrefix> m_prefix;
    std::unique_ptr<MainWindow> m_form;
    // The size the constructor gave the window, and the baseline every row of controlsWhenEnlarged
    // starts from and returns to.
    QSize m_opening;

    void settle()
    {
        // Twice: a resize lays out the pages, and their layouts may post
        // more work of their own.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

private slots:
    // Runs once: all test functions share this one window, so each must cope with the size and
    // page the one before it left.
    void initTestCase()
    {
        m_prefix = std::make_unique<test::TempPrefix>();
        QVERIFY(m_prefix->isValid());
        // Set before the window is made, so that its constructor already runs with the temporary
        // prefix in the environment.
        qputenv("WINEPREFIX", QByteArray::fromStdString(m_prefix->folder()));
        m_form = std::make_unique<MainWindow>(std::make_shared<ScriptedDialogs>());
        // Taken before show(), so that opensAtItsSmallestSize can tell whether showing the window
        // changed its size.
        m_opening = m_form->size();
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        settle();
    }
    void cleanupTestCase()
    {
        // The window goes first, while the variable and the folder it was made with still exist.
        m_form.reset();
        qunsetenv("WINEPREFIX");
        m_prefix.reset();
    }

    void opensAtItsSmallestSize()
    {
        QVERIFY(m_opening.width() >= 451 && m_opening.height() >= 354);
        QCOMPARE(m_form->minimumSize(), m_opening);
        QCOMPARE(m_form->size(), m_opening);
        // QWIDGETSIZE_MAX is Qt's value for no upper limit, so the window can be enlarged freely.
        QCOMPARE(m_form->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    }

    void controlsWhenEnlarged_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("control");
        QTest::addColumn<Resizing>("resizing");
        // Names each row after its page and control, as in "GenInfoTabSheet LoadBtn", so a failure
        // says which control moved. newRow copies the name, so the temporary string may go.
        auto row = [](const char* page, const char* control, Resizing r) {
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(page), QLatin1String(control))))
                << QString::fromLatin1(page) << QString::fromLatin1(control) << r;
        };
        using R = Resizing;
        row("GenInfoTabSheet", "FileNameEdit", R::GrowsWide);
        row("GenInfoTabSheet", "LoadBtn", R::TopRight);
        row("GenInfoTabSheet", "DescriptionEdit", R::GrowsWide);
        row("GenInfoTabSheet", "DesignCheck", R::TopLeft);
        row("GenInfoTabSheet", "RebNeverCheck", R::TopLeft);
        row("GenInfoTabSheet", "ModTypeLibraryCheck", R::TopLeft);
        row("GenInfoTabSheet", "ContainListBox", R::Grows);
        row("GenInfoTabSheet", "WeakPackageUnitCheck", R::TopRight);
        // The list keeps its width while ContainListBox beside it grows both ways. GrowsTall
        // compares sizes only, so a shift sideways would not fail here.
        row("GenInfoTabSheet", "RequireListBox", R::GrowsTall);
        row("GenInfoTabSheet", "FindReqDPLBtn", R::BottomRight);
        row("GenInfoTabSheet", "DPKViewBtn", R::BottomLeft);
        row("GenInfoTabSheet", "DPKFromDCPBtn", R::BottomLeft);

        row("ExportTabSheet", "ExpFuncView", R::Grows);
        row("ExportTabSheet", "ExpFuncStatusBar/panel0", R::BottomLeft);
        row("ExportTabSheet", "ExpFuncStatusBar/panel1", R::BottomLeft);

        row("ClassesTabSheet", "ClassUnitListBox", R::Grows);
        row("ClassesTabSheet", "ClassDefListBox", R::Grows);
        row("ClassesTabSheet", "ClassMemberListBox", R::Grows);
        row("ClassesTabSheet", "MethodMemo", R::Grows);
        row("ClassesTabSheet", "ClassStatusBar/panel2", R::BottomLeft);

        row("UnitsTabSheet", "UnitFileEdit", R::GrowsWide);
        row("UnitsTabSheet", "UnitFileBtn", R::TopRight);
        row("UnitsTabSheet", "UnitListView", R::Grows);
        row("UnitsTabSheet", "UnitSourceMemo", R::Grows);
        row("UnitsTabSheet", "UnitStatusBar/panel0", R::BottomLeft);

        row("FindTabSheet", "FindPackageShellTree", R::Grows);
        row("FindTabSheet", "FindPackageListView", R::Grows);
        row("FindTabSheet", "PackSearchMaskEdit", R::TopRight);
        row("FindTabSheet", "AutoClearReportCheck", R::TopRight);
        row("FindTabSheet", "FindPackClearReportBtn", R::TopRight);
        row("FindTabSheet", "PackSearchConditionEdit", R::TopRight);
        // The page's one status panel is its last, which takes the width.
        row("FindTabSheet", "SmartFindStatusBar/panel0", R::GrowsWide);

        row("SystemTabSheet", "KnownPackListView", R::Grows);
        row("SystemTabSheet", "LoadKnownPackBtn", R::BottomLeft);
        row("SystemTabSheet", "DefPackFilenameEdit", R::BottomRight);
        row("SystemTabSheet", "POShowDetailsCheck", R::BottomLeft);
        row("SystemTabSheet", "DOCPURegisterCheck", R::BottomLeft);
        row("SystemTabSheet", "LibPathEdit", R::GrowsWide);

        row("DependenciesTabSheet", "DependencyTree", R::Grows);
        row("DependenciesTabSheet", "ProblemList", R::Grows);
        row("DependenciesTabSheet", "SearchFolderList", R::GrowsWide);
        row("DependenciesTabSheet", "AddFolderBtn", R::BottomRight);

        row("AboutTabSheet", "Panel1", R::Centred);
    }
    // Measures the control at the opening size, at twice that, and at the opening size again. The
    // window is shrunk before the switch, because a failed check returns from the function at once
    // and would otherwise leave it enlarged.
    void controlsWhenEnlarged()
    {
        QFETCH(QString, page);
        QFETCH(QString, control);
        QFETCH(Resizing, resizing);
        auto* p = m_form->findChild<QWidget*>(page);
        QVERIFY(p);
        // The fetched string named control hides the function, hence the leading colons.
        QWidget* c = ::control(p, control);
        QVERIFY2(c, qPrintable(control));

        m_form->resize(m_opening);
        // The page must be in front before anything is measured: a tab widget lays out only its
        // current page, so one behind would report stale geometry.
        m_form->setActivePage(p);
        settle();
        const QRect before = placeOn(c, p);
        const QSize pageBefore = p->size();
        m_form->resize(m_opening * 2);
        settle();
        const QRect after = placeOn(c, p);
        const QSize pageAfter = p->size();
        // The page's growth, not the window's, since the control's place is measured from the
        // page's corner.
        const QSize grown = pageAfter - pageBefore;
        // Without growth both ways the corner cases would compare a rectangle with itself and
        // prove nothing.
        QVERIFY(grown.width() > 0 && grown.height() > 0);
        m_form->resize(m_opening);
        settle();
        QCOMPARE(placeOn(c, p), before); // and back again

        switch (resizing) {
        case Resizing::Grows:
            // Both directions must grow, by any amount: several lists may share a page's extra
            // room, so no exact share is asked for. The message shows the enlarged size.
            QVERIFY2(after.width() > before.width() && after.height() > before.height(),
                     qPrintable(QStringLiteral("%1x%2").arg(after.width()).arg(after.height())));
            break;
        case Resizing::GrowsWide:
            QVERIFY(after.width() > before.width());
            QCOMPARE(after.height(), before.height());
            break;
        case Resizing::GrowsTall:
            QCOMPARE(after.width(), before.width());
            QVERIFY(after.height() > before.height());
            break;
        case Resizing::TopLeft:
            QCOMPARE(after, before);
            break;
        // Comparing whole rectangles checks size and place together. If the page grows by 400, a
        // button at x 300 must be at x 700, with its y, width and height unchanged.
        case Resizing::TopRight:
            QCOMPARE(after, before.translated(grown.width(), 0));
            break;
        case Resizing::BottomLeft:
            QCOMPARE(after, before.translated(0, grown.height()));
            break;
        // Both offsets apply: with growth of 400 by 300, a control at 300,200 must end at 700,500.
        case Resizing::BottomRight:
            QCOMPARE(after, before.translated(grown.width(), grown.height()));
            break;
        case Resizing::Centred:
            QCOMPARE(after.size(), before.size());
            // The slack of 3 pixels absorbs rounding. On a page 900 wide, a panel 100 wide at x
            // 400 covers 400 to 499; its centre is given as 449 and the page's half as 450, one
            // apart though it is centred exactly.
            QVERIFY(qAbs(after.center().x() - pageAfter.width() / 2) <= 3);
            QVERIFY(qAbs(after.center().y() - pageAfter.height() / 2) <= 3);
            break;
        }
    }

    // The meter paints every pixel it covers, on a screen scaled twice
    // over too: the panel behind it shows nowhere.
    void meterCoversItsPixels_data()
    {
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<int>("percent");
        QTest::newRow("1x, empty") << 1.0 << 0;
        QTest::newRow("2x, empty") << 2.0 << 0;
        QTest::newRow("2x, half") << 2.0 << 50;
        QTest::newRow("2x, full") << 2.0 << 100;
    }
    // Renders the meter onto a picture filled with a colour standing for the panel behind, then
    // looks for any pixel where that colour is left.
    void meterCoversItsPixels()
    {
        QFETCH(qreal, scale);
        QFETCH(int, percent);
        ProgressMeter meter;
        meter.resize(69, 16);
        // With a total of 100 the completed count is the percentage itself.
        meter.setTotal(100);
        meter.setCompleted(percent);
        const QColor behind(0, 255, 0);
        // The picture is sized in device pixels and the ratio then maps the meter's coordinates
        // onto it: at scale 2 it is 138 by 32 pixels, and the meter still draws as 69 by 16.
        QImage image(meter.size() * scale, QImage::Format_RGB32);
        image.setDevicePixelRatio(scale);
        image.fill(behind);
        // DrawChildren alone leaves out DrawWindowBackground, so Qt does not fill the background
        // first and cover up a gap the meter left.
        meter.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // Walks device pixels, so at scale 2 a gap only half a unit wide is still seen.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                QVERIFY2(image.pixelColor(x, y) != behind, qPrintable(QStringLiteral("at %1,%2").arg(x).arg(y)));
    }
};

// Supplies main() with an application object. The moc output is included below it because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestWindowSizes)
#include "tst_windowsizes.moc"
