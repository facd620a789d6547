// The SmartFind page driven through its widgets: enabling rules, the file
// type box, searches over generated folder trees (order, rows, stop, Auto
// Clear, the system folder), the content condition row, loading a found
// package, sorting, and the "Find Required" hand-over from the General Info
// page.

#include "gui/Dialogs.h"
#include "gui/MainWindow.h"
#include "gui/PanelStatusBar.h"
#include "gui/models/FindReportModel.h"
#include "gui/pages/AboutPage.h"
#include "gui/pages/ClassesPage.h"
#include "gui/pages/ExportPage.h"
#include "gui/pages/GeneralInfoPage.h"
#include "gui/pages/SmartFindPage.h"
#include "gui/pages/SystemPage.h"
#include "search/FolderSearch.h"
#include "support/ContentTree.h"
#include "support/PeBuilder.h"
#include "support/ScriptedDialogs.h"
#include "support/TempPrefix.h"
#include "support/WindowPages.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <sys/stat.h>
#include <unistd.h>

using namespace quillon;
using namespace quillon::gui;
using namespace quillon::test;
using quillon::test::TempPrefix;

namespace {

// The tests work a real MainWindow: helpers find widgets by object name, click or type into them,
// and read the report back through the view's model. Each test gets a new window and new scripted
// dialogs from init, and cleanup destroys the window, but the Wine prefix is made once and shared,
// so files written there stay for later tests. Searches run over temporary folders, mostly filled
// by makeTree. A search runs inside the click or key press that starts it, so its results can be
// checked on the very next line.
const QString kFixtures = QStringLiteral(QUILLON_FIXTURES_DIR);

template <class T>
T* named(QWidget* w, const char* name)
{
    // The lookup goes through the whole widget tree below w. A wrong name or type ends the program
    // at once, so callers can use the result without a null check.
    T* c = w->findChild<T*>(QLatin1String(name));
    if (!c)
        qFatal("no control named %s", name);
    return c;
}

// Files ("a/x.dpl", folders made as needed, content = the name), folders
// ("a/") and symbolic links ("l -> target") below root.
void makeTree(const QString& root, const QStringList& entries)
{
    for (const QString& e : entries) {
        // For "l -> target" the arrow is at 1, so left(1) gives the link "l" and mid(5), past the
        // four characters of the arrow, gives "target".
        const qsizetype arrow = e.indexOf(QStringLiteral(" -> "));
        const QString path = root + '/' + (arrow >= 0 ? e.left(arrow) : e);
        // An entry ending in a slash is itself the folder to make; for the others only the parent
        // is made, so "b/b1/deep.dpk" creates b/b1 first.
        QDir().mkpath(e.endsWith('/') ? path : QFileInfo(path).path());
        if (arrow >= 0) {
            // The target is stored as written and need not exist, which lets a test make a
            // dangling link.
            QVERIFY(::symlink(e.mid(arrow + 4).toUtf8().constData(), path.toUtf8().constData()) == 0);
        } else if (!e.endsWith('/')) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(e.toUtf8());
        }
    }
}

// What the core search finds from root, in its order.
QStringList coreOrder(const QString& root, const QString& mask)
{
    QStringList out;
    // The callback appends to out while execute runs. Using the core search as the reference
    // spares the tests from assuming the order in which a folder lists its entries.
    FolderSearch s({[&](const std::string& p) { out << QString::fromStdString(p); }, {}, {}});
    s.execute(root.toStdString(), mask.toStdString());
    return out;
}

} // namespace

class TestFindPage : public QObject {
    Q_OBJECT

private:
    // Shared with the window, so a test can read the errors the window reported and clear them
    // between steps.
    std::shared_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<MainWindow> m_form;
    std::unique_ptr<TempPrefix> m_prefix;

    QWidget* w() const { return m_form.get(); }
    QPushButton* startBtn() const { return named<QPushButton>(w(), "FindPackStartStopBTN"); }
    QPushButton* loadBtn() const { return named<QPushButton>(w(), "FindPackLoadPackageBtn"); }
    QTreeView* report() const { return named<QTreeView>(w(), "FindPackageListView"); }
    int reportRows() const { return report()->model()->rowCount(); }

    // A report row as the view shows it.
    struct ReportRow {
        // The model is borrowed from the view, and the row is a plain position that does not
        // follow its file: after a sort or a clear the row must be looked up again. Row -1 stands
        // for "not found" and makes the object false.
        const QAbstractItemModel* model = nullptr;
        int row = -1;
        explicit operator bool() const { return row >= 0; }
        QModelIndex index(int column = 0) const { return model->index(row, column); }
        QString text(int column) const { return index(column).data().toString(); }
    };
    ReportRow reportRow(int row) const { return {report()->model(), row}; }
    QTreeView* tree() const { return named<QTreeView>(w(), "FindPackageShellTree"); }
    QCheckBox* systemCheck() const { return named<QCheckBox>(w(), "FindPackSYSTEMOnlyCheck"); }
    QCheckBox* autoClear() const { return named<QCheckBox>(w(), "AutoClearReportCheck"); }
    QLineEdit* maskEdit() const { return named<QLineEdit>(w(), "PackSearchMaskEdit"); }
    QComboBox* typeCombo() const { return named<QComboBox>(w(), "PackSearchFilterCombo"); }
    QComboBox* conditionCombo() const { return named<QComboBox>(w(), "PackSearchConditionCombo"); }
    QLineEdit* conditionEdit() const { return named<QLineEdit>(w(), "PackSearchConditionEdit"); }
    QString statusText() const { return named<PanelStatusBar>(w(), "SmartFindStatusBar")->panelText(0); }
    QString activePage() const { return named<QTabWidget>(w(), "MainPageControl")->currentWidget()->objectName(); }

    void selectFolder(const QString& path)
    {
        // The cast relies on the tree showing a QFileSystemModel. setCurrentIndex also selects the
        // folder, and it is the selection that enables the start button.
        auto* model = qobject_cast<QFileSystemModel*>(tree()->model());
        const QModelIndex index = model->index(path);
        QVERIFY(index.isValid());
        tree()->setCurrentIndex(index);
    }

    void clickStart()
    {
        // A disabled button ignores the click, so without this check a test would fail later on
        // its results and hide the real cause.
        QVERIFY(startBtn()->isEnabled());
        QTest::mouseClick(startBtn(), Qt::LeftButton);
    }

    // Location + caption of every row, in the report's order.
    QStringList reportPaths() const
    {
        QStringList out;
        // The location cell ends in a slash, so location "/tmp/t/a/" and caption "x.DPK" join to a
        // full path with no separator added.
        for (int i = 0; i < reportRows(); ++i)
            out << reportRow(i).text(1) + reportRow(i).text(0);
        return out;
    }

    ReportRow rowNamed(const QString& caption) const
    {
        // The comparison is case-sensitive and the first match wins, so a test needs distinct
        // captions even across folders.
        for (int i = 0; i < reportRows(); ++i)
            if (reportRow(i).text(0) == caption)
                return reportRow(i);
        return {report()->model(), -1};
    }

    void selectRow(const ReportRow& row)
    {
        // visualRect is in viewport coordinates, so the click must go to the viewport and not to
        // the tree view itself. The row has to be laid out and visible for its centre to be a
        // usable point.
        const QRect r = report()->visualRect(row.index());
        QTest::mouseClick(report()->viewport(), Qt::LeftButton, {}, r.center());
    }

    void searchFolder(const QString& folder)
    {
        selectFolder(folder);
        clickStart();
    }

private slots:
    void initTestCase()
    {
        // The window reads the IDE settings of this prefix, never ~/.wine.
        m_prefix = std::make_unique<TempPrefix>();
        // This runs once before the first init, so the variable is set before any window is built.
        qputenv("WINEPREFIX", QByteArray::fromStdString(m_prefix->folder()));
    }
    void init()
    {
        m_dialogs = std::make_shared<ScriptedDialogs>();
        m_form = std::make_unique<MainWindow>(m_dialogs);
        m_form->show();
        // Mouse clicks at item rectangles need a laid-out window, so the test waits until it is
        // exposed before using it.
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        m_form->setActivePage(pageOf<SmartFindPage>(*m_form));
    }
    void cleanup()
    {
        // The window goes first, then the cursor is checked: a search that set a wait cursor and
        // did not restore it on some path fails here, whichever test ran it.
        m_form.reset();
        QVERIFY(!QApplication::overrideCursor());
    }

    void enablingRules()
    {
        QTemporaryDir dir;
        QVERIFY(!startBtn()->isEnabled());
        QCOMPARE(startBtn()->text(), QStringLiteral("Search!"));
        QCOMPARE(statusText(), QStringLiteral("Files:"));

        // The system folder needs no folder chosen in the tree.
        QTest::mouseClick(systemCheck(), Qt::LeftButton);
        QVERIFY(!tree()->isEnabled());
        QVERIFY(startBtn()->isEnabled());
        QTest::mouseClick(systemCheck(), Qt::LeftButton);
        QVERIFY(tree()->isEnabled());
        QVERIFY(!startBtn()->isEnabled());

        selectFolder(dir.path());
        QVERIFY(startBtn()->isEnabled());
        // clearSelection leaves the tree's current index in place, so the button going off shows
        // that the rule follows the selection and not the current item.
        tree()->clearSelection();
        QVERIFY(!startBtn()->isEnabled());

        // "Auto Clear" runs the same handler.
        QTest::mouseClick(systemCheck(), Qt::LeftButton);
        // The system box is checked at this point, so the rule says "enabled". Turning the button
        // off by hand makes its return proof that the "Auto Clear" click worked the rule out
        // again.
        startBtn()->setEnabled(false);
        QTest::mouseClick(autoClear(), Qt::LeftButton);
        QVERIFY(startBtn()->isEnabled());
        // "Auto Clear" is on in a new window, so one click turns it off.
        QVERIFY(!autoClear()->isChecked());
    }

    void fileTypeReplacesExtension_data()
    {
        QTest::addColumn<QString>("mask");
        // The number of Down presses is also the expected index in the file type box, which starts
        // at 0 in each new window.
        QTest::addColumn<int>("downs");
        QTest::addColumn<QString>("expected");
        QTest::newRow("initial mask") << "*.dpl" << 1 << "*.DPK";
        QTest::newRow("package name kept") << "vcl30.DPL" << 3 << "vcl30.DCP";
        QTest::newRow("folder part dropped") << "C:\\Lib\\Comp.dpl" << 8 << "Comp.PAS";
        QTest::newRow("no extension yet") << "vcl30" << 1 << "vcl30.DPK";
    }
    void fileTypeReplacesExtension()
    {
        QFETCH(QString, mask);
        QFETCH(int, downs);
        QFETCH(QString, expected);
        maskEdit()->setText(mask);
        // The mask changes at every step, not just the last: "vcl30.DPL" goes through "vcl30.DPK"
        // and "vcl30.PCE" to "vcl30.DCP". Each step must replace the extension left by the one
        // before, not add another.
        for (int i = 0; i < downs; ++i)
            QTest::keyClick(typeCombo(), Qt::Key_Down);
        QCOMPARE(typeCombo()->currentIndex(), downs);
        QCOMPARE(maskEdit()->text(), expected);
    }

    void searchReportsRowsInOrder()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        makeTree(root, {"top.dpk", "b/b.dpk", "b/b1/deep.dpk", "a/a.dpk", "a/a1/x.DPK", "a/skip.pas", "top2.Dpk"});
        using quillon::test::PeBuilder;
        // The file name has two extensions; the type cell checked below must follow the last one,
        // .dpl, and not the .dpk inside the name.
        PeBuilder()
            .packageExports()
            .packageInfo({0x40000000 | 0x4, {}, {}})
            .build()
            .writeTo((root + "/a/Run.dpk.dpl").toStdString());
        QFile::copy(kFixtures + "/DemoPkg.dpl", root + "/b/Demo.DPL");
        // The search lists a link whose target is missing, but opening it fails whatever rights
        // the user running the test has.
        makeTree(root, {"locked.dpl -> gone-target"});
        // The path is upper-cased as a whole while the file on disk is b/Demo.DPL, so its "Yes"
        // below shows that the shared match ignores case.
        pageOf<SmartFindPage>(*m_form)->setSharedPackages(QStringList{root.toUpper() + "/B/DEMO.DPL"});

        maskEdit()->setText("*.dp?");
        searchFolder(root);
        QCOMPARE(startBtn()->text(), QStringLiteral("Start!"));
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(m_dialogs->errors.isEmpty());
        QCOMPARE(reportPaths(), coreOrder(root, "*.dp?"));
        // Six of the seven files from the first makeTree call match, a/skip.pas being left out;
        // Run.dpk.dpl, Demo.DPL and locked.dpl make nine. x.DPK and top2.Dpk count because the
        // mask ignores case.
        QCOMPARE(reportRows(), 9);
        QCOMPARE(statusText(), QStringLiteral("Files: 9"));
        // Top folder first, then its subfolders' matches.
        QCOMPARE(QFileInfo(reportPaths()[0]).path(), root);
        // The root holds three matches, top.dpk, top2.Dpk and locked.dpl, so index 3 is the first
        // row from a subfolder. The section call drops the last path part, turning root/a into
        // root.
        QCOMPARE(QFileInfo(reportPaths()[3]).path().section('/', 0, -2), root);

        const ReportRow run = rowNamed("Run.dpk.dpl");
        QVERIFY(run);
        QCOMPARE(run.text(1), root + "/a/");
        QCOMPARE(run.text(2), QString::number(QFileInfo(root + "/a/Run.dpk.dpl").size()));
        QCOMPARE(run.text(3), QStringLiteral("DPL-Run"));
        QCOMPARE(run.text(4), QStringLiteral("No"));
        QCOMPARE(run.text(8), QStringLiteral("1"));
        // These cells depend on the file system, so the test only asks that they are filled.
        for (int c : {5, 6, 7})
            QVERIFY(!run.text(c).isEmpty());
        QCOMPARE(rowNamed("Demo.DPL").text(3), QStringLiteral("DPL-Run/Dsgn"));
        QCOMPARE(rowNamed("Demo.DPL").text(4), QStringLiteral("Yes"));
        QCOMPARE(rowNamed("x.DPK").text(3), QStringLiteral("DPK"));

        // A file that cannot be opened: name, location, type and shared only.
        const ReportRow locked = rowNamed("locked.dpl");
        QVERIFY(locked);
        QCOMPARE(locked.text(1), root + "/");
        QCOMPARE(locked.text(3), QStringLiteral("DPL-Unk."));
        QCOMPARE(locked.text(4), QStringLiteral("No"));
        for (int c : {2, 5, 6, 7, 8})
            QVERIFY(locked.text(c).isEmpty());
    }

    void stopFinishesCurrentFolder()
    {
        QTemporaryDir dir;
        QStringList entries;
        for (int i = 0; i < 40; ++i)
            entries << QStringLiteral("p%1.dpl").arg(i);
        entries << "sub/s.dpl"
                << "sub/more/m.dpl";
        makeTree(dir.path(), entries);
        // The first row appended clicks "Stop!", as a user would while the
        // search lets messages run after that file.
        QStringList captions;
        // The signal arrives while the search is still running, so the click lands inside it. The
        // lambda holds locals by reference, which works because the search ends before this
        // function returns.
        connect(report()->model(), &QAbstractItemModel::rowsInserted, this, [&] {
            captions << startBtn()->text();
            // The click must happen once only: when the search is over, the same button starts a
            // new one.
            if (reportRows() == 1)
                QTest::mouseClick(startBtn(), Qt::LeftButton);
        });
        searchFolder(dir.path());
        QCOMPARE(captions.first(), QStringLiteral("Stop!"));
        // The stop came after the first file, yet all 40 in the top folder are listed. The two
        // files under sub are not, so a stop takes effect between folders.
        QCOMPARE(reportRows(), 40);
        for (const QString& path : reportPaths())
            QCOMPARE(QFileInfo(path).path(), dir.path());
        QCOMPARE(startBtn()->text(), QStringLiteral("Start!"));
        QCOMPARE(statusText(), QStringLiteral("Files: 40"));
    }

    void fileFoundOutsideSearchShowsAtOnce()
    {
        QTemporaryDir dir;
        makeTree(dir.path(), {"a.dpk", "b.dpk"});
        pageOf<SmartFindPage>(*m_form)->setSharedPackages(QStringList{dir.path() + "/b.dpk"});
        // No search is running here, so the row and the file count must both be updated by the
        // call itself. The shared list is set first, because the second row's "Yes" depends on it.
        pageOf<SmartFindPage>(*m_form)->addFoundFile(dir.path() + "/a.dpk");
        pageOf<SmartFindPage>(*m_form)->addFoundFile(dir.path() + "/b.dpk");
        QCOMPARE(reportRows(), 2);
        QCOMPARE(statusText(), QStringLiteral("Files: 2"));
        QCOMPARE(reportRow(1).text(4), QStringLiteral("Yes"));
    }

    void closingWindowStopsSearch()
    {
        QTemporaryDir dir;
        makeTree(dir.path(), {"a.dpl", "b.dpl", "sub/c.dpl", "sub/deeper/d.dpl"});
        connect(report()->model(), &QAbstractItemModel::rowsInserted, this, [&] {
            if (reportRows() == 1)
                m_form->close();
        });
        searchFolder(dir.path());
        // As with the stop button, the current folder is finished: a.dpl and b.dpl are listed, and
        // nothing below sub.
        QCOMPARE(reportRows(), 2);
        QCOMPARE(startBtn()->text(), QStringLiteral("Start!"));
    }

    void autoClearAndClearReport()
    {
        QTemporaryDir dir;
        makeTree(dir.path(), {"one.dpl", "sub/two.dpl", "sub/three.dcp"});
        maskEdit()->setText("*.d??");
        searchFolder(dir.path());
        QCOMPARE(reportRows(), 3);
        clickStart();
        // "Auto Clear" is on by default, so the second search replaces the three rows. With it
        // off, the next search adds three more, and the count in the status bar goes on to 6 with
        // them.
        QCOMPARE(reportRows(), 3);
        QCOMPARE(statusText(), QStringLiteral("Files: 3"));

        QTest::mouseClick(autoClear(), Qt::LeftButton);
        clickStart();
        QCOMPARE(reportRows(), 6);
        QCOMPARE(statusText(), QStringLiteral("Files: 6"));

        // A selected row enables "Load Package". Clearing the report takes that row away, so the
        // button must go off with it.
        selectRow(rowNamed("one.dpl"));
        QVERIFY(loadBtn()->isEnabled());
        QTest::mouseClick(named<QPushButton>(w(), "FindPackClearReportBtn"), Qt::LeftButton);
        QCOMPARE(reportRows(), 0);
        QVERIFY(!loadBtn()->isEnabled());
        // The count stays until the next file is found.
        QCOMPARE(statusText(), QStringLiteral("Files: 6"));
    }

    // The "Contains:" row: a condition kind and its text keep only the
    // packages that meet it, with a "Matched" column, and count the files
    // that are no package; "(none)" brings the plain search back.
    void contentConditionRow()
    {
        QTemporaryDir dir;
        writeContentTree(dir.path().toStdString());
        // The tester watches the window's own model, so adding and removing the "Matched" column
        // is checked for correct signals as well.
        QAbstractItemModelTester tester(report()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        auto matchedByName = [&] {
            QStringList out;
            for (int i = 0; i < reportRows(); ++i)
                out << reportRow(i).text(0) + ": " + reportRow(i).text(FindReportModel::MatchedColumn);
            // Sorting makes the comparison independent of the order in which the search meets the
            // files.
            out.sort();
            return out;
        };

        QCOMPARE(conditionCombo()->currentText(), QStringLiteral("(none)"));
        QVERIFY(!conditionEdit()->isEnabled());
        QTest::keyClick(conditionCombo(), Qt::Key_Down);
        QCOMPARE(conditionCombo()->currentText(), QStringLiteral("Unit"));
        QVERIFY(conditionEdit()->isEnabled());
        // Typed in lower case, the text still finds Classes and CLASSES, so unit names match
        // without regard to case.
        QTest::keyClicks(conditionEdit(), "classes");
        maskEdit()->setText("*");
        searchFolder(dir.path());
        QCOMPARE(report()->model()->columnCount(), int(FindReportModel::ColumnCount));
        QCOMPARE(report()->model()->headerData(FindReportModel::MatchedColumn, Qt::Horizontal).toString(),
                 QStringLiteral("Matched"));
        QVERIFY(!report()->isColumnHidden(FindReportModel::MatchedColumn));
        QCOMPARE(matchedByName(), (QStringList{"Alpha70.bpl: unit Classes", "Gamma.dpl: unit CLASSES"}));
        // The tree has five files: two match and two are no package. The remaining one,
        // Beta160.bpl, is a package that fails the condition, so neither number includes it.
        QCOMPARE(statusText(), QStringLiteral("Files: 2 (2 not a package)"));

        // Enter in the text box starts the search too.
        QTest::keyClick(conditionCombo(), Qt::Key_Down);
        QCOMPARE(conditionCombo()->currentText(), QStringLiteral("Class"));
        conditionEdit()->setText("System.Classes.TStringList");
        QTest::keyClick(conditionEdit(), Qt::Key_Return);
        QCOMPARE(matchedByName(), (QStringList{"Beta160.bpl: class System.Classes.TStringList"}));

        QTest::keyClick(conditionCombo(), Qt::Key_Down);
        // The text is written as Class::Method, while the package holds the mangled name. It
        // matches because TBetaForm and Show stand next to each other there, joined by "@".
        conditionEdit()->setText("TBetaForm::Show");
        clickStart();
        QCOMPARE(matchedByName(), (QStringList{"Beta160.bpl: symbol @Beta@Forms@TBetaForm@Show$qqrv"}));

        // Back to "(none)": every file, and no "Matched" column.
        conditionCombo()->setCurrentIndex(0);
        QVERIFY(!conditionEdit()->isEnabled());
        clickStart();
        QCOMPARE(reportRows(), 5);
        // "Matched" is the last column, so its index is also the number of columns when it is
        // absent.
        QCOMPARE(report()->model()->columnCount(), int(FindReportModel::MatchedColumn));
        QCOMPARE(statusText(), QStringLiteral("Files: 5"));
        QCOMPARE(startBtn()->text(), QStringLiteral("Start!"));
        QVERIFY(m_dialogs->errors.isEmpty());
    }

    void enterWithoutFolderIsEmptySearch()
    {
        QTemporaryDir dir;
        makeTree(dir.path(), {"one.dpl"});
        searchFolder(dir.path());
        QCOMPARE(reportRows(), 1);
        tree()->clearSelection();
        QVERIFY(!startBtn()->isEnabled());
        // Enter in the mask box starts a search even while the start button is disabled. With no
        // folder to look in, the old row is cleared and nothing replaces it.
        QTest::keyClick(maskEdit(), Qt::Key_Return);
        QCOMPARE(reportRows(), 0);
        QCOMPARE(startBtn()->text(), QStringLiteral("Start!"));
        // The count is written when a file is found, so an empty search leaves the earlier number
        // standing.
        QCOMPARE(statusText(), QStringLiteral("Files: 1"));
    }

    void systemFolderOfPrefix()
    {
        // The default mask finds both files under system32, in the subfolder too and with the
        // extension in either case. The file in drive_c/Lib lies outside the system folder and
        // must not appear.
        m_prefix->writeFile("drive_c/windows/system32/vcl30.dpl", "x");
        m_prefix->writeFile("drive_c/windows/system32/sub/dclstd30.DPL", "x");
        m_prefix->writeFile("drive_c/Lib/other.dpl", "x");
        // A Windows path in upper case has to be matched to the lower-case file inside the prefix,
        // so both the drive and the letter case are translated.
        pageOf<SmartFindPage>(*m_form)->setSharedPackages(QStringList{"C:\\WINDOWS\\SYSTEM32\\VCL30.DPL"});
        QTest::mouseClick(systemCheck(), Qt::LeftButton);
        clickStart();
        QCOMPARE(reportRows(), 2);
        QCOMPARE(reportRow(0).text(0), QStringLiteral("vcl30.dpl"));
        QCOMPARE(reportRow(0).text(1), QString::fromStdString(m_prefix->path("drive_c/windows/system32/")));
        // The registry's Windows path names this file.
        QCOMPARE(reportRow(0).text(4), QStringLiteral("Yes"));
        QCOMPARE(reportRow(1).text(0), QStringLiteral("dclstd30.DPL"));
        QCOMPARE(reportRow(1).text(4), QStringLiteral("No"));

        // A window without a prefix has no system folder: an empty search.
        QTemporaryDir none;
        // The prefix is passed in explicitly, so this window does not use the one from the
        // environment. Its folder does not exist, because only the parent was created.
        m_form = std::make_unique<MainWindow>(m_dialogs, WinePrefix((none.path() + "/missing").toStdString()));
        m_form->setActivePage(pageOf<SmartFindPage>(*m_form));
        QTest::mouseClick(systemCheck(), Qt::LeftButton);
        clickStart();
        QCOMPARE(reportRows(), 0);
        QCOMPARE(startBtn()->text(), QStringLiteral("Start!"));
    }

    void loadFoundPackage()
    {
        QTemporaryDir dir;
        QVERIFY(QFile::copy(kFixtures + "/DemoPkg.dpl", dir.path() + "/DemoPkg.dpl"));
        makeTree(dir.path(), {"DemoPkg.dcp", "Gone.dpl"});
        maskEdit()->setText("*");
        searchFolder(dir.path());
        QCOMPARE(reportRows(), 3);

        // Clicking a ".dcp" row disables "Load Package"; a double click
        // still tries to load it (and the load reports the failure).
        selectRow(rowNamed("DemoPkg.dcp"));
        QVERIFY(!loadBtn()->isEnabled());
        QTest::mouseDClick(report()->viewport(), Qt::LeftButton, {},
                           report()->visualRect(rowNamed("DemoPkg.dcp").index()).center());
        QCOMPARE(activePage(), QStringLiteral("GenInfoTabSheet"));
        QCOMPARE(m_dialogs->errors.size(), 1);
        // The expected error is removed so that the later checks for an empty list speak only of
        // the steps after it.
        m_dialogs->errors.clear();
        m_form->setActivePage(pageOf<SmartFindPage>(*m_form));

        // A row whose file is gone: nothing happens, nothing is shown.
        QFile::remove(dir.path() + "/Gone.dpl");
        selectRow(rowNamed("Gone.dpl"));
        QVERIFY(loadBtn()->isEnabled());
        QTest::keyClick(report(), Qt::Key_Return);
        QCOMPARE(activePage(), QStringLiteral("FindTabSheet"));
        QVERIFY(m_dialogs->errors.isEmpty());

        // The package: button, then Enter; both land on General Info.
        selectRow(rowNamed("DemoPkg.dpl"));
        QVERIFY(loadBtn()->isEnabled());
        QTest::mouseClick(loadBtn(), Qt::LeftButton);
        QCOMPARE(activePage(), QStringLiteral("GenInfoTabSheet"));
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join('|')));
        QCOMPARE(named<QLineEdit>(w(), "FileNameEdit")->text(), dir.path() + "/DemoPkg.dpl");
        QCOMPARE(named<QLineEdit>(w(), "DescriptionEdit")->text(), QStringLiteral("Demo Components"));
        m_form->setActivePage(pageOf<SmartFindPage>(*m_form));
        // Emptying the box first means the path can only come back through the second load. The
        // row selected earlier is still current, so Enter acts on the same package.
        named<QLineEdit>(w(), "FileNameEdit")->clear();
        QTest::keyClick(report(), Qt::Key_Return);
        QCOMPARE(activePage(), QStringLiteral("GenInfoTabSheet"));
        QCOMPARE(named<QLineEdit>(w(), "FileNameEdit")->text(), dir.path() + "/DemoPkg.dpl");
    }

    void headerClickSortsAscending()
    {
        QTemporaryDir dir;
        const QStringList names = {"b.dpl", "ab.dpl", "c.dpl", "a.dpl"};
        // Sizes pair with the names by position: b.dpl has 100 bytes, ab.dpl 9, c.dpl 10 and a.dpl
        // 2000. Order by size therefore differs from order by name, and neither sort can pass by
        // leaving the rows alone.
        const int sizes[] = {100, 9, 10, 2000};
        for (int i = 0; i < names.size(); ++i) {
            QFile f(dir.path() + '/' + names[i]);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(sizes[i], 'x'));
        }
        searchFolder(dir.path());
        QHeaderView* header = report()->header();
        auto clickHeader = [&](int column) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
        };
        auto column = [&](int c) {
            QStringList out;
            for (int i = 0; i < reportRows(); ++i)
                out << reportRow(i).text(c);
            return out;
        };
        // Sizes as numbers, not as texts; ascending again at the second click.
        for (int click = 0; click < 2; ++click) {
            clickHeader(2);
            // As texts the order would be 10, 100, 2000, 9.
            QCOMPARE(column(2), (QStringList{"9", "10", "100", "2000"}));
        }
        clickHeader(0);
        QCOMPARE(column(0), (QStringList{"a.dpl", "ab.dpl", "b.dpl", "c.dpl"}));
        clickHeader(0);
        QCOMPARE(column(0), (QStringList{"a.dpl", "ab.dpl", "b.dpl", "c.dpl"}));
    }

    // The report's model on its own, under Qt's model checker: rows added in
    // batches, cells of files without facts, a sort that carries a held
    // index along with its row, and clearing.
    void reportModelChecked()
    {
        FindReportModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        auto row = [](const char* name, const char* size) {
            FindReportRow r;
            r.texts.name = QString::fromLatin1(name);
            r.texts.location = QStringLiteral("/d/");
            r.texts.type = QStringLiteral("DPL-Run");
            r.texts.shared = QStringLiteral("No");
            // A null size leaves the facts unset, which is the state of a file that could not be
            // read; name, location, type and shared are still filled.
            if (size)
                r.texts.facts = FileFactTexts{QString::fromLatin1(size), "m", "c", "a", "1"};
            r.path = std::string("/d/") + name;
            return r;
        };
        std::vector<FindReportRow> first;
        first.push_back(row("b.dpl", "100"));
        first.push_back(row("c.dpl", "9"));
        model.appendRows(std::move(first));
        std::vector<FindReportRow> second;
        second.push_back(row("a.dpl", nullptr));
        second.push_back(row("d.dpl", "2000"));
        model.appendRows(std::move(second));
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.headerData(FindReportModel::LinksColumn, Qt::Horizontal).toString(), QStringLiteral("TotLinks"));
        QCOMPARE(model.index(2, FindReportModel::TypeColumn).data().toString(), QStringLiteral("DPL-Run"));
        for (int c : {2, 5, 6, 7, 8})
            QVERIFY(model.index(2, c).data().toString().isEmpty());
        QCOMPARE(model.index(3, FindReportModel::SizeColumn).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
                 Qt::AlignRight | Qt::AlignVCenter);

        const QPersistentModelIndex held = model.index(1, 0); // c.dpl
        // Descending asked for, ascending given; the empty size first.
        model.sort(FindReportModel::SizeColumn, Qt::DescendingOrder);
        QStringList names;
        for (int r = 0; r < model.rowCount(); ++r)
            names << model.cellText(r, 0);
        QCOMPARE(names, (QStringList{"a.dpl", "c.dpl", "b.dpl", "d.dpl"}));
        // c.dpl is at row 1 before and after the sort, so the row number alone would prove little.
        // The stored path confirms that the index and the row's data moved together.
        QCOMPARE(held.row(), 1);
        QCOMPARE(model.row(held.row()).path, std::string("/d/c.dpl"));

        model.clear();
        QCOMPARE(model.rowCount(), 0);
        // Clearing must invalidate held indexes, otherwise one would still point at a row that is
        // gone.
        QVERIFY(!held.isValid());
    }

    void findRequiredHandOver()
    {
        named<QLineEdit>(w(), "FileNameEdit")->setText(kFixtures + "/DemoPkg.dpl");
        QTest::keyClick(named<QLineEdit>(w(), "FileNameEdit"), Qt::Key_Return);
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join('|')));

        // The page as a user left it: another file type, the system folder.
        QTest::keyClick(typeCombo(), Qt::Key_Down);
        QTest::keyClick(typeCombo(), Qt::Key_Down);
        QCOMPARE(maskEdit()->text(), QStringLiteral("*.PCE"));
        QTest::mouseClick(systemCheck(), Qt::LeftButton);
        QVERIFY(!tree()->isEnabled());
        QTest::keyClick(conditionCombo(), Qt::Key_Down);
        QVERIFY(conditionEdit()->isEnabled());
        m_form->setActivePage(pageOf<GeneralInfoPage>(*m_form));

        auto* required = named<QListWidget>(w(), "RequireListBox");
        required->setCurrentRow(0);
        // The spy starts after the key presses above have changed the mask, so it counts only what
        // the hand-over does.
        QSignalSpy maskChanges(maskEdit(), &QLineEdit::textChanged);
        QTest::mouseClick(named<QPushButton>(w(), "FindReqDPLBtn"), Qt::LeftButton);

        QCOMPARE(typeCombo()->currentIndex(), 0);
        // The file type's own handler did not run: the mask changed once,
        // straight to the package's name.
        QCOMPARE(maskChanges.count(), 1);
        // The list entry has no extension, so ".DPL" is added to it; the "*.PCE" left from before
        // is replaced entirely.
        QCOMPARE(maskEdit()->text(), QStringLiteral("vcl30.DPL"));
        QCOMPARE(conditionCombo()->currentIndex(), 0);
        QVERIFY(!conditionEdit()->isEnabled());
        // Unchecking ran the check box's handler: the tree is back, and
        // with no folder chosen the start button is off.
        QVERIFY(!systemCheck()->isChecked());
        QVERIFY(tree()->isEnabled());
        QVERIFY(!startBtn()->isEnabled());
        QCOMPARE(activePage(), QStringLiteral("FindTabSheet"));
        QCOMPARE(reportRows(), 0);
        // The caption becomes "Start!" once a search has run, so "Search!" shows that the
        // hand-over only prepares the page and leaves starting to the user.
        QCOMPARE(startBtn()->text(), QStringLiteral("Search!"));
    }

    // Later packages name the required package's file (rtl70.bpl): the
    // search is for that file, not for "rtl70.bpl.DPL".
    void findRequiredLaterName()
    {
        named<QLineEdit>(w(), "FileNameEdit")->setText(kFixtures + "/DemoCtl70.bpl");
        QTest::keyClick(named<QLineEdit>(w(), "FileNameEdit"), Qt::Key_Return);
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join('|')));
        auto* required = named<QListWidget>(w(), "RequireListBox");
        required->setCurrentRow(0);
        const QString name = required->currentItem()->text();
        // This guards the premise: if the package listed its requirement without an extension, the
        // comparison below would not cover the case at all.
        QVERIFY(name.endsWith(QStringLiteral(".bpl")));
        QTest::mouseClick(named<QPushButton>(w(), "FindReqDPLBtn"), Qt::LeftButton);
        QCOMPARE(maskEdit()->text(), name);
    }
};

QTEST_MAIN(TestFindPage)
#include "tst_findpage.moc"
