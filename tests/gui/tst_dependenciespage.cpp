// The Dependencies page driven through its widgets on the package family of
// tests/fixtures/deps: the tree and problems after a load, when the page
// fills (and when not), the extra folders, double clicks on found and
// missing packages, stopping a check, and the graph button with and without
// Graphviz's dot; the load check's missing exports on the stale family of
// support/PackageBuilds.h.

#include "gui/Dialogs.h"
#include "gui/MainWindow.h"
#include "gui/PackageSession.h"
#include "gui/ProgressDialog.h"
#include "gui/pages/DependenciesPage.h"
#include "gui/pages/GeneralInfoPage.h"
#include "gui/pages/SmartFindPage.h"
#include "support/PackageBuilds.h"
#include "support/ScriptedDialogs.h"
#include "support/TempPrefix.h"
#include "support/WindowPages.h"

#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

using namespace quillon;
using namespace quillon::gui;
using namespace quillon::test;
using quillon::test::TempPrefix;

namespace {

// The macro has to be a string literal, because it is joined to "/deps" while compiling. Paths
// below are built as kFamily plus "/name", so it carries no final slash.
const QString kFamily = QStringLiteral(QUILLON_FIXTURES_DIR "/deps");

// The search goes through all levels below w and matches both the type and the object name. A
// missing control ends the whole test program through qFatal, so callers use the result without a
// null check. A test that expects a control to be absent must call findChild itself, as
// graphRunStops does.
template <class T>
T* named(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QLatin1String(name));
    if (!c)
        qFatal("no control named %s", name);
    return c;
}

// The tree as lines "name | status | compiler | file's base name", two
// spaces of indent for each level.
void treeLines(const QAbstractItemModel* model, const QModelIndex& parent, int depth, QStringList& out)
{
    // Rows come out in tree order, each one before its children. A row at depth 2 gets four spaces
    // in front.
    for (int r = 0; r < model->rowCount(parent); ++r) {
        QStringList cells;
        for (int c = 0; c < DependenciesPage::ColumnCount; ++c)
            cells << model->index(r, c, parent).data().toString();
        // The folder differs from one checkout or temporary folder to the next, so only the base
        // name is compared. An empty cell stays empty, which is why the lines of missing packages
        // end in "| ".
        cells[DependenciesPage::FileColumn] = QFileInfo(cells[DependenciesPage::FileColumn]).fileName();
        out << QString(2 * depth, ' ') + cells.join(QStringLiteral(" | "));
        // Children hang below column 0 of their row, so the recursion must pass the index of that
        // column.
        treeLines(model, model->index(r, 0, parent), depth + 1, out);
    }
}

QStringList listLines(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// The whole family from DepApp70.bpl with nothing else searched.
const QStringList kFamilyTree{
    "DepApp70 | found | Delphi 7 | DepApp70.bpl",
    "  DepBroken70.bpl | not a package |  | DepBroken70.bpl",
    "  DepCore70.bpl | found | Delphi 7 | DepCore70.bpl",
    "    rtl70.bpl | found | Delphi 7 | rtl70.bpl",
    "  DepOld60.bpl | found | Delphi 6 | DepOld60.bpl",
    "  DepSys70.bpl | missing |  | ",
    "  DepUi70.bpl | found | Delphi 7 | DepUi70.bpl",
    "    DepCore70.bpl (repeated) | found | Delphi 7 | DepCore70.bpl",
    "    DepGone70.bpl | missing |  | ",
    "    DepLoopA70.bpl | found |  | DepLoopA70.bpl",
    "      DepLoopB70.bpl | found |  | DepLoopB70.bpl",
    "        DepLoopA70.bpl (repeated) | found |  | DepLoopA70.bpl",
    "    rtl70.bpl (repeated) | found | Delphi 7 | rtl70.bpl",
    "  rtl70.bpl (repeated) | found | Delphi 7 | rtl70.bpl",
};
} // namespace

// init builds a new prefix and window before each test function, and cleanup takes them down. The
// accessors look their control up again on each call instead of keeping pointers, so they still
// work after a test has put another window into m_form.
class TestDependenciesPage : public QObject {
    Q_OBJECT

private:
    // Shared with the window: the test queues answers here and reads back the errors and requests.
    // A second window made by a test gets the same object, so its errors are caught too.
    std::shared_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<MainWindow> m_form;
    std::unique_ptr<TempPrefix> m_prefix;

    QWidget* w() const { return m_form.get(); }
    QTabWidget* tabs() const { return named<QTabWidget>(w(), "MainPageControl"); }
    // The page is itself the tab's widget, so the same pointer serves for indexOf and
    // setCurrentWidget.
    DependenciesPage* page() const { return named<DependenciesPage>(w(), "DependenciesTabSheet"); }
    QTreeView* tree() const { return named<QTreeView>(w(), "DependencyTree"); }
    QListWidget* problems() const { return named<QListWidget>(w(), "ProblemList"); }
    QListWidget* folders() const { return named<QListWidget>(w(), "SearchFolderList"); }
    QPushButton* graphBtn() const { return named<QPushButton>(w(), "GraphBtn"); }
    QString activePage() const { return tabs()->currentWidget()->objectName(); }
    QStringList shownTree() const
    {
        QStringList out;
        treeLines(tree()->model(), {}, 0, out);
        return out;
    }

    // Loads the way a user does, by typing a name and pressing Return. Going to the General Info
    // tab first also takes the Dependencies page off the screen, so a load does not fill it until
    // showDependencies is called.
    void load(const QString& fileName)
    {
        tabs()->setCurrentWidget(named<QWidget>(w(), "GenInfoTabSheet"));
        auto* edit = named<QLineEdit>(w(), "FileNameEdit");
        edit->setText(fileName);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // The check runs inside this call, which is why tests read the tree right after it. QTabWidget
    // does nothing when the page is already current, so a test that wants the page shown again
    // must first go to another tab.
    void showDependencies() { tabs()->setCurrentWidget(page()); }

    // The row whose name cell reads name, in tree order.
    QModelIndex rowNamed(const QString& name, const QModelIndex& parent = {}) const
    {
        // Depth first, and the text must match exactly. For "rtl70.bpl" in the whole family this
        // gives the row below DepCore70.bpl; the later ones read "rtl70.bpl (repeated)" and are
        // passed over.
        const QAbstractItemModel* model = tree()->model();
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex index = model->index(r, 0, parent);
            if (index.data().toString() == name)
                return index;
            const QModelIndex below = rowNamed(name, index);
            if (below.isValid())
                return below;
        }
        // An invalid index tells the caller one level up to go on with the next sibling. At the
        // top it yields empty data, so a comparison in a test fails instead of crashing.
        return {};
    }
    void doubleClick(const QModelIndex& index)
    {
        // A row outside the visible part has no usable place in the viewport, so it is scrolled
        // into view before its rectangle is taken.
        tree()->scrollTo(index);
        const QRect rect = tree()->visualRect(index);
        // An item view accepts a double click only on the index that was pressed before it, so the
        // single click has to come first.
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, {}, rect.center());
    }

private slots:
    void init()
    {
        // An empty prefix: nothing of the user's own is searched.
        m_prefix = std::make_unique<TempPrefix>();
        QVERIFY(m_prefix->isValid());
        m_prefix->writeUserReg("");
        m_prefix->writeSystemReg("");
        // Set before the window is made, so that whatever the window reads from the environment
        // already points at the test's prefix.
        qputenv("WINEPREFIX", QByteArray::fromStdString(m_prefix->folder()));
        m_dialogs = std::make_shared<ScriptedDialogs>();
        m_form = std::make_unique<MainWindow>(m_dialogs);
        m_form->show();
        // The clicks in doubleClick need real row positions, which exist once the window is laid
        // out and on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }
    void cleanup()
    {
        // The window goes first, while the prefix it was made with still exists.
        m_form.reset();
        m_prefix.reset();
        qunsetenv("WINEPREFIX");
    }

    void pageSitsBeforeAbout()
    {
        // Then Resources and Compare, the pages that read more of a package.
        QCOMPARE(tabs()->indexOf(page()), tabs()->count() - 4);
        // The position is counted from the end: pages added in front of this one do not disturb
        // the test, while one added behind it does. With 9 tabs the index would be 5.
        QCOMPARE(tabs()->tabText(tabs()->count() - 4), QStringLiteral("Dependencies"));
        // Every control is there, under its name, and nothing is shown yet.
        for (const char* name : {"AddFolderBtn", "RemoveFolderBtn", "GraphBtn"})
            named<QPushButton>(w(), name);
        showDependencies();
        QCOMPARE(tree()->model()->rowCount(), 0);
        QCOMPARE(problems()->count(), 0);
        QVERIFY(!graphBtn()->isEnabled());
        QVERIFY(!named<QPushButton>(w(), "RemoveFolderBtn")->isEnabled());
        QVERIFY(m_dialogs->errors.isEmpty());
    }

    // Each row gives the file to load, the tree as treeLines writes it and the lines of the
    // problem list. Both lists are compared whole, so their order counts as well.
    void fillsAfterLoad_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QStringList>("problems");

        // The root row shows the package name without an extension, while a required package is
        // shown under the name by which it is required.
        QTest::newRow("clean set") << "DepCore70.bpl"
                                   << QStringList{"DepCore70 | found | Delphi 7 | DepCore70.bpl",
                                                  "  rtl70.bpl | found | Delphi 7 | rtl70.bpl"}
                                   << QStringList{};
        // The package asks for "vcl30" and the file on disk is VCL30.DPL. The name cell keeps the
        // spelling of the request, and the file cell shows that of the disk.
        QTest::newRow("Delphi 3 name, found ignoring case")
            << "Dep30.dpl" << QStringList{"Dep30 | found | Delphi 3 | Dep30.dpl", "  vcl30 | found |  | VCL30.DPL"}
            << QStringList{};
        // The problems are expected grouped by kind: unreadable, missing, duplicate, cycle,
        // compilers. rtl70.bpl has three rows in the tree but is named once in the last line, and
        // the two loop packages, whose compiler cell is empty, are left out of it.
        QTest::newRow("whole family") << "DepApp70.bpl" << kFamilyTree
                                      << QStringList{
                                             "not a package: DepBroken70.bpl: Invalid package file '" + kFamily +
                                                 "/DepBroken70.bpl'",
                                             "missing: DepSys70.bpl, required by DepApp70",
                                             "missing: DepGone70.bpl, required by DepUi70.bpl",
                                             "duplicate unit: DepShared in DepCore70.bpl, DepUi70.bpl",
                                             "cycle: DepLoopA70.bpl -> DepLoopB70.bpl -> DepLoopA70.bpl",
                                             "mixed compilers: DepApp70 (Delphi 7), DepCore70.bpl (Delphi 7), "
                                             "rtl70.bpl (Delphi 7), DepOld60.bpl (Delphi 6), DepUi70.bpl (Delphi 7)",
                                         };
    }
    void fillsAfterLoad()
    {
        QFETCH(QString, root);
        // QFETCH declares locals named after the columns, and two of them hide the accessors
        // tree() and problems(). The accessors are therefore called through this-> below.
        QFETCH(QStringList, tree);
        QFETCH(QStringList, problems);

        load(kFamily + '/' + root);
        showDependencies();
        QCOMPARE(shownTree(), tree);
        QCOMPARE(listLines(this->problems()), problems);
        QVERIFY(named<QLabel>(w(), "RootLabel")->text().endsWith(root));
        // Every row is open to be seen.
        QVERIFY(this->tree()->isExpanded(this->tree()->model()->index(0, 0)));
    }

    // The load check's problems: one group per importer and package with
    // its count, the imports below it; the package that lacks them is
    // marked in the tree, wherever its row appears.
    void showsMissingExports()
    {
        QTemporaryDir dir;
        writeStaleFamily(dir.path().toStdString());
        load(dir.filePath("LoadApp70.bpl"));
        showDependencies();
        // The first rtl70.bpl row is the one below LoadCore70.bpl; the direct requirement of
        // LoadApp70 comes later and is the repeated one. Both must carry the mark.
        QCOMPARE(shownTree(), (QStringList{"LoadApp70 | found | Delphi 7 | LoadApp70.bpl",
                                           "  LoadCore70.bpl | found | Delphi 7 | LoadCore70.bpl",
                                           "    rtl70.bpl | lacks 3 exports |  | rtl70.bpl",
                                           "  rtl70.bpl (repeated) | lacks 3 exports |  | rtl70.bpl"}));
        // The three imports show the three forms of a line: a mangled name followed by its
        // readable form, a plain name alone, and an import by ordinal as "#40".
        QCOMPARE(
            listLines(problems()),
            (QStringList{"missing exports: 3 imports of LoadApp70 from rtl70.bpl (" + dir.filePath("rtl70.bpl") + ")",
                         "    @Classes@TList@Add$qqrpv (__fastcall Classes::TList::Add(void*))", "    PlainGone",
                         "    #40"}));
        // The label counts the 3 imports, not the 4 lines of the list, so the group's heading is
        // left out.
        QCOMPARE(named<QLabel>(w(), "ProblemLabel")->text(), QStringLiteral("Problems (3):"));
        const QModelIndex rtl = rowNamed("rtl70.bpl");
        // The role gives the count as a number, apart from the status text "lacks 3 exports".
        QCOMPARE(rtl.data(DependenciesPage::MissingExportsRole).toInt(), 3);
        QCOMPARE(rtl.siblingAtColumn(DependenciesPage::StatusColumn).data(Qt::ForegroundRole).value<QBrush>().color(),
                 QColor(Qt::red));
        // toInt also gives 0 for a value that is not there, so this holds whether the page stores
        // a zero or sets nothing for a package without missing exports.
        QCOMPARE(rowNamed("LoadCore70.bpl").data(DependenciesPage::MissingExportsRole).toInt(), 0);
    }

    void fillsOnlyWhenShownAfterAChange()
    {
        auto* model = named<DependenciesPage>(w(), "DependenciesTabSheet")->DependencyModel;
        // Inserted rows stand for a check that has run. The spy is tied to this one model, so the
        // counts mean something only as long as the page fills the same object each time.
        QSignalSpy filled(model, &QAbstractItemModel::rowsInserted);
        load(kFamily + "/DepCore70.bpl");
        QCOMPARE(filled.count(), 0); // a load alone does not check
        showDependencies();
        QVERIFY(filled.count() > 0);
        // Without this the rows of the first check would still be counted in the comparisons that
        // follow.
        filled.clear();
        // Back to the same package: nothing is checked again.
        tabs()->setCurrentIndex(0);
        showDependencies();
        QCOMPARE(filled.count(), 0);
        // Another package: checked at the next show, not at the load.
        load(kFamily + "/Dep30.dpl");
        QCOMPARE(filled.count(), 0);
        showDependencies();
        QVERIFY(filled.count() > 0);
        QCOMPARE(shownTree().first(), QStringLiteral("Dep30 | found | Delphi 3 | Dep30.dpl"));
    }

    // The check starts from the loaded snapshot: a file replaced after the
    // load does not change what the page shows.
    void checksTheLoadedSnapshot()
    {
        QTemporaryDir dir;
        const QString root = dir.filePath("DepCore70.bpl");
        QVERIFY(QFile::copy(kFamily + "/DepCore70.bpl", root));
        // The required package is put beside the root, so the check finds it in the temporary
        // folder.
        QVERIFY(QFile::copy(kFamily + "/rtl70.bpl", dir.filePath("rtl70.bpl")));
        load(root);
        // QFile::copy does not overwrite, so the old file has to go before the other package can
        // take its name.
        QFile::remove(root);
        QVERIFY(QFile::copy(kFamily + "/Dep30.dpl", root));
        showDependencies();
        // Had the page read the disk again, the first line would say Delphi 3 and the child would
        // be vcl30.
        QCOMPARE(shownTree(), (QStringList{"DepCore70 | found | Delphi 7 | DepCore70.bpl",
                                           "  rtl70.bpl | found | Delphi 7 | rtl70.bpl"}));
        QCOMPARE(listLines(problems()), QStringList());
    }

    // A load while the check runs stops it: nothing of the package that went
    // is shown, and the page checks the new one when it is shown again.
    void loadDuringTheCheckStopsIt()
    {
        load(kFamily + "/DepApp70.bpl");
        page()->eventInterval = 0; // events handled after every file
        bool loadedMeanwhile = false;
        // The timer can fire only when events are handled, and showDependencies does not return to
        // the event loop before the check ends. The load therefore happens in the middle of the
        // check, which loadedMeanwhile confirms.
        QTimer::singleShot(0, page(), [&] {
            loadedMeanwhile = true;
            // Called on the window directly, because load() would first switch the tab by itself.
            m_form->loadPackageFile(kFamily + "/DepCore70.bpl");
        });
        showDependencies();
        QVERIFY(loadedMeanwhile);
        // A check overtaken by a load leaves no report at all, unlike one stopped with Escape,
        // which keeps a report marked as cancelled.
        QCOMPARE(page()->report(), nullptr);
        QCOMPARE(shownTree(), QStringList());
        QCOMPARE(listLines(problems()), QStringList());
        tabs()->setCurrentIndex(0);
        showDependencies();
        QCOMPARE(shownTree().first(), QStringLiteral("DepCore70 | found | Delphi 7 | DepCore70.bpl"));
    }

    // The page shown again while its check runs starts no second check.
    void oneCheckAtATime()
    {
        load(kFamily + "/DepApp70.bpl");
        page()->eventInterval = 0;
        auto* model = page()->DependencyModel;
        int rootsAdded = 0;
        connect(model, &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex& parent) {
            // An invalid parent means a top-level row, and each check adds one root. A second
            // check would bring the count to 2, while rows inserted deeper are not counted.
            if (!parent.isValid())
                ++rootsAdded;
        });
        bool shownAgain = false;
        // Leaves the page and comes back from inside the running check. The full tree at the end
        // shows that the first check also survives being hidden for a moment.
        QTimer::singleShot(0, page(), [&] {
            shownAgain = true;
            tabs()->setCurrentIndex(0);
            showDependencies();
        });
        showDependencies();
        QVERIFY(shownAgain);
        QCOMPARE(rootsAdded, 1);
        QCOMPARE(shownTree(), kFamilyTree);
    }

    void extraFolderChangesTheResult()
    {
        load(kFamily + "/DepApp70.bpl");
        showDependencies();
        // DepSys70.bpl lies in the subfolder "system" of the family's folder. It is missing at
        // first because subfolders are not searched on their own.
        QVERIFY(rowNamed("DepSys70.bpl").siblingAtColumn(1).data().toString() == "missing");

        // Added while the page is up: checked again at once.
        m_dialogs->fileAnswers = {kFamily + "/system"};
        QTest::mouseClick(named<QPushButton>(w(), "AddFolderBtn"), Qt::LeftButton);
        QCOMPARE(listLines(folders()), QStringList{kFamily + "/system"});
        QCOMPARE(m_dialogs->fileRequests.size(), size_t(1));
        QCOMPARE(rowNamed("DepSys70.bpl").siblingAtColumn(1).data().toString(), QStringLiteral("found"));
        QVERIFY(!listLines(problems()).contains("missing: DepSys70.bpl, required by DepApp70"));
        QVERIFY(listLines(problems()).contains("missing: DepGone70.bpl, required by DepUi70.bpl"));
        // The same folder again is not listed twice; a cancelled dialog adds nothing.
        m_dialogs->fileAnswers = {kFamily + "/system", std::nullopt};
        // The two clicks use up the two answers in order: the first gets the known folder again,
        // the second gets the empty answer that stands for a cancelled dialog.
        QTest::mouseClick(named<QPushButton>(w(), "AddFolderBtn"), Qt::LeftButton);
        QTest::mouseClick(named<QPushButton>(w(), "AddFolderBtn"), Qt::LeftButton);
        QCOMPARE(folders()->count(), 1);

        // The folder stays for the next package, and goes when removed.
        load(kFamily + "/DepCore70.bpl");
        // Loading another package in between makes the page check this one anew, so the result
        // comes from the folder list and not from the earlier tree.
        load(kFamily + "/DepApp70.bpl");
        showDependencies();
        QCOMPARE(rowNamed("DepSys70.bpl").siblingAtColumn(1).data().toString(), QStringLiteral("found"));
        folders()->setCurrentRow(0);
        auto* remove = named<QPushButton>(w(), "RemoveFolderBtn");
        QVERIFY(remove->isEnabled());
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(folders()->count(), 0);
        // Removing the folder also checks again at once: DepSys70.bpl is back to missing without
        // the page being left.
        QCOMPARE(shownTree(), kFamilyTree);
        QVERIFY(m_dialogs->errors.isEmpty());
    }

    void doubleClickFoundLoadsIt()
    {
        load(kFamily + "/DepApp70.bpl");
        showDependencies();
        doubleClick(rowNamed("DepCore70.bpl"));
        QCOMPARE(activePage(), QStringLiteral("GenInfoTabSheet"));
        QCOMPARE(QFileInfo(named<QLineEdit>(w(), "FileNameEdit")->text()).fileName(), QStringLiteral("DepCore70.bpl"));
        // The unit list, the file name field and the session must all have moved to the new
        // package, so each is looked at separately.
        QCOMPARE(listLines(named<QListWidget>(w(), "ContainListBox")).first(), QStringLiteral("DepCore"));
        QCOMPARE(QFileInfo(QString::fromStdString(m_form->session().fileName())).fileName(),
                 QStringLiteral("DepCore70.bpl"));
        // The page follows the new package the next time it is shown.
        showDependencies();
        QCOMPARE(shownTree().first(), QStringLiteral("DepCore70 | found | Delphi 7 | DepCore70.bpl"));
        QVERIFY(m_dialogs->errors.isEmpty());
    }

    void doubleClickMissingPreparesSearch_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("missing");
        QTest::addColumn<QString>("mask");
        // A name that already has an extension is searched as it stands, while a bare one gets
        // ".DPL" added, so "vcl30" becomes "vcl30.DPL".
        QTest::newRow("later name keeps its extension") << "DepApp70.bpl"
                                                        << "DepGone70.bpl"
                                                        << "DepGone70.bpl";
        // Dep30.dpl alone in a folder: its vcl30 is found nowhere.
        QTest::newRow("Delphi 3 name as Find Required") << "alone/Dep30.dpl"
                                                        << "vcl30"
                                                        << "vcl30.DPL";
    }
    void doubleClickMissingPreparesSearch()
    {
        QFETCH(QString, root);
        QFETCH(QString, missing);
        QFETCH(QString, mask);

        QTemporaryDir dir;
        QString file = kFamily + '/' + root;
        // The prefix "alone/" is only a mark in the test data, not a folder of the fixtures. The
        // file is copied by itself into an empty folder, since VCL30.DPL next to the original
        // would satisfy the requirement.
        if (root.startsWith("alone/")) {
            file = dir.filePath(QFileInfo(root).fileName());
            QVERIFY(QFile::copy(kFamily + '/' + QFileInfo(root).fileName(), file));
        }
        load(file);
        showDependencies();
        const QModelIndex row = rowNamed(missing);
        QCOMPARE(row.siblingAtColumn(1).data().toString(), QStringLiteral("missing"));
        doubleClick(row);
        QCOMPARE(activePage(), QStringLiteral("FindTabSheet"));
        QCOMPARE(named<QLineEdit>(w(), "PackSearchMaskEdit")->text(), mask);
        QCOMPARE(named<QComboBox>(w(), "PackSearchFilterCombo")->currentIndex(), 0);
        // Prepared, not started: the loaded package stays.
        QCOMPARE(QFileInfo(QString::fromStdString(m_form->session().fileName())).fileName(),
                 QFileInfo(file).fileName());
    }

    void escapeStopsTheCheck()
    {
        load(kFamily + "/DepApp70.bpl");
        // With no delay the progress dialog is up by the time the timer fires; a check of so few
        // small files could otherwise end before it appears.
        page()->meterDelay = 0;
        bool meterWasUp = false;
        QString caption;
        QTimer::singleShot(0, page(), [&] {
            // The check's own progress dialog, made for it.
            ProgressDialog* meter = page()->CheckMeterForm;
            // A failure here leaves only the lambda. meterWasUp then stays false, and the check
            // after showDependencies fails as well.
            QVERIFY(meter);
            meterWasUp = meter->isVisible();
            caption = meter->Label1->text();
            QTest::keyClick(meter, Qt::Key_Escape);
        });
        showDependencies();
        QVERIFY(meterWasUp);
        QCOMPARE(caption, QStringLiteral("Checking Packages..."));
        // The report of a stopped check is kept, so the page can say that it was stopped.
        QVERIFY(page()->report() && page()->report()->cancelled);
        QVERIFY(named<QLabel>(w(), "ProblemLabel")->text().startsWith("Check stopped"));
        QCOMPARE(problems()->count(), 0);
        // What was found before the stop may stay in the tree, but it must be less than the 14
        // rows of the full check.
        QVERIFY(shownTree().size() < kFamilyTree.size());
        QVERIFY(!page()->CheckMeterForm->isVisible());
        // The listing pass's progress dialog was not touched.
        QVERIFY(!listingMeterOf(*m_form)->isVisible());
        QCOMPARE(listingMeterOf(*m_form)->Label1->text(), QStringLiteral("Retrieving Exported Functions..."));
        // A stopped check runs again at the next show.
        tabs()->setCurrentIndex(0);
        showDependencies();
        QCOMPARE(shownTree(), kFamilyTree);
        QVERIFY(!page()->report()->cancelled);
    }

    void failedLoadEmptiesThePage()
    {
        load(kFamily + "/DepCore70.bpl");
        showDependencies();
        QCOMPARE(tree()->model()->rowCount(), 1);
        // A file that is no package: the load shows its error box and
        // leaves nothing loaded; the page drops the previous tree.
        load(kFamily + "/DepBroken70.bpl");
        QCOMPARE(m_dialogs->errors.size(), 1);
        showDependencies();
        QCOMPARE(tree()->model()->rowCount(), 0);
        QCOMPARE(problems()->count(), 0);
        QCOMPARE(named<QLabel>(w(), "RootLabel")->text(), QStringLiteral("No package loaded."));
        QVERIFY(!graphBtn()->isEnabled());
        // Still the one error from the load: showing the page with nothing loaded must not report
        // again.
        QCOMPARE(m_dialogs->errors.size(), 1);
    }

    void graphButton_data()
    {
        QTest::addColumn<bool>("dotOnPath");
        QTest::newRow("dot installed") << true;
        QTest::newRow("no dot") << false;
    }
    void graphButton()
    {
        QFETCH(bool, dotOnPath);
        QTemporaryDir empty;
        if (dotOnPath) {
            // This row runs the real program, so it is skipped on a machine without it.
            if (QStandardPaths::findExecutable("dot").isEmpty())
                QSKIP("Graphviz's dot is not installed");
        } else {
            // A window made while dot is nowhere on the path.
            const QByteArray path = qgetenv("PATH");
            // The path is put back at the end of this block, before the package is loaded. A
            // button that is still disabled later shows that the window looked for dot when it was
            // made.
            qputenv("PATH", empty.path().toUtf8());
            const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
            // The new window is built before the old one is destroyed. It is not shown, so the
            // change of tab alone has to fill the page.
            m_form = std::make_unique<MainWindow>(m_dialogs);
        }
        load(kFamily + "/DepApp70.bpl");
        showDependencies();
        QCOMPARE(shownTree(), kFamilyTree); // the tree is there either way
        QCOMPARE(graphBtn()->isEnabled(), dotOnPath);
        if (!dotOnPath) {
            QVERIFY(graphBtn()->toolTip().contains("dot"));
            QVERIFY(graphBtn()->text().contains("dot"));
            return;
        }
        QTest::mouseClick(graphBtn(), Qt::LeftButton);
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join('\n')));
        auto* dialog = named<QDialog>(w(), "GraphDialog");
        QVERIFY(dialog->isVisible());
        // The size only rules out an empty or broken picture; what is drawn in it is not compared.
        const QPixmap picture = named<QLabel>(w(), "GraphPicture")->pixmap();
        QVERIFY(!picture.isNull());
        QVERIFY(picture.width() > 100 && picture.height() > 100);
    }

    // A dot that never finishes: the window goes on handling events while
    // it runs, and a load (or closing the window) stops it at once; nothing
    // is shown and nothing reported.
    void graphRunStops_data()
    {
        QTest::addColumn<bool>("byClosing");
        QTest::newRow("a load") << false;
        QTest::newRow("closing") << true;
    }
    void graphRunStops()
    {
        QFETCH(bool, byClosing);
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        QFile dot(bin.filePath("dot"));
        QVERIFY(dot.open(QIODevice::WriteOnly));
        // With exec, sleep takes the place of the shell, so stopping the started process stops the
        // sleep itself and leaves no child behind.
        dot.write("#!/bin/sh\nexec sleep 60\n");
        // The script must be written out and closed first, as Linux refuses to run a file that is
        // still open for writing.
        dot.close();
        QVERIFY(dot.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        {
            const QByteArray path = qgetenv("PATH");
            // The folder goes in front, so this dot wins over an installed one, while sh and sleep
            // are still found. The path is restored before the click, so the window has to
            // remember which dot it found.
            qputenv("PATH", bin.path().toUtf8() + ":" + path);
            const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
            m_form = std::make_unique<MainWindow>(m_dialogs);
        }
        load(kFamily + "/DepApp70.bpl");
        showDependencies();
        QVERIFY(graphBtn()->isEnabled());

        bool handled = false;
        // The wait gives dot time to be running when the load or the close arrives.
        QTimer::singleShot(300, m_form.get(), [&] {
            handled = true;
            if (byClosing)
                m_form->close();
            else
                m_form->loadPackageFile(kFamily + "/DepCore70.bpl");
        });
        QElapsedTimer clock;
        clock.start();
        // The click returns when the run is over. The timer can have fired by then only if events
        // were handled during the run.
        QTest::mouseClick(graphBtn(), Qt::LeftButton);
        QVERIFY(handled);
        // The limit lies well below the 60 seconds of the sleep, so a run that was merely waited
        // for cannot pass.
        QVERIFY2(clock.elapsed() < 20000, "dot was not stopped");
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join('\n')));
        // Uses findChild directly, because named() would end the program when the dialog is
        // absent, which is the result wanted here.
        QVERIFY(!w()->findChild<QDialog*>("GraphDialog"));
        QVERIFY(!m_form->session().isWorking(PackageSession::Work::Graph));
    }
};

QTEST_MAIN(TestDependenciesPage)
#include "tst_dependenciespage.moc"
