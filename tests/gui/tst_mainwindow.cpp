// The main window and the General Info page, driven through their widgets.

#include "gui/Dialogs.h"
#include "gui/MainWindow.h"
#include "gui/pages/AboutPage.h"
#include "gui/pages/ClassesPage.h"
#include "gui/pages/ComparePage.h"
#include "gui/pages/ExportPage.h"
#include "gui/pages/GeneralInfoPage.h"
#include "gui/pages/SmartFindPage.h"
#include "gui/pages/SystemPage.h"
#include "support/ResourceFixtures.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowPages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <cstdio>

using namespace quillon::gui;
using namespace quillon::test;

namespace {

// Tests the main window by finding its controls by object name, operating them and comparing the
// visible state and the session with expected values. Most loads run through typeAndEnter(), while
// dialog answers are queued in the scripted dialogs beforehand and errors are read back from them
// afterwards. init() builds a new window for each test and data row but does not show it, so a
// test that needs focus shows it itself. The expected names, rows and flags belong to the fixture
// packages; DemoPkg.dpl is the usual good one, and the tests of failed loads put it first so that
// leftovers would be noticed.
const QString kFixtures = QStringLiteral(QUILLON_FIXTURES_DIR);

// Finds a control by object name and type anywhere below w. It returns a value, so it can't use
// QVERIFY, which leaves the function with a bare return.
template <class T>
T* named(QWidget* w, const char* name)
{
    // A control of the right name but another class counts as missing too, since findChild matches
    // both.
    T* c = w->findChild<T*>(QLatin1String(name));
    // qFatal ends the whole test program, not just the current test, so callers may use the result
    // without a null check.
    if (!c)
        qFatal("no control named %s", name);
    return c;
}

// Texts in row order, so comparing the result checks the order of the entries as well as their
// content.
QStringList items(QListWidget* l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out << l->item(i)->text();
    return out;
}

// Checked boxes among the eight package flag boxes, by caption.
QStringList checkedFlags(QWidget* w)
{
    // The captions come out in the order of this array, not in the order of ticking, so expected
    // lists must follow it: "Design" before "Run-Time", the module type last.
    QStringList out;
    for (const char* n : {"DesignCheck", "RunTimeCheck", "RebAlwaysCheck", "RebNeverCheck", "ModTypeUndefinedCheck",
                          "ModTypeEXECheck", "ModTypePackageCheck", "ModTypeLibraryCheck"})
        if (named<QCheckBox>(w, n)->isChecked())
            out << named<QCheckBox>(w, n)->text();
    return out;
}

// Does for the unit flag boxes what checkedFlags() does for the package ones; the array again
// fixes the order of the result.
QStringList checkedUnitFlags(QWidget* w)
{
    QStringList out;
    for (const char* n : {"MainUnitCheck", "PackageUnitCheck", "WeakUnitCheck", "OrgWeakUnitCheck", "ImplicitUnitCheck",
                          "WeakPackageUnitCheck"})
        if (named<QCheckBox>(w, n)->isChecked())
            out << named<QCheckBox>(w, n)->text();
    return out;
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private:
    // Holds the queued answers and the recorded requests and errors. It is kept here as well as in
    // the window so that tests can fill and read it.
    std::shared_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<MainWindow> m_form;

    // Return goes straight to the edit, which works although the window is usually not shown. A
    // relative name would depend on the working directory, so callers pass full paths.
    void typeAndEnter(const QString& fileName)
    {
        auto* edit = named<QLineEdit>(m_form.get(), "FileNameEdit");
        edit->setText(fileName);
        QTest::keyClick(edit, Qt::Key_Return);
    }

private slots:
    // New dialogs and a new window for each test and each data row, so errors, answers and the
    // loaded package do not carry over.
    void init()
    {
        m_dialogs = std::make_shared<ScriptedDialogs>();
        m_form = std::make_unique<MainWindow>(m_dialogs);
    }
    void cleanup() { m_form.reset(); }

    void startsOnAboutWithEveryPage()
    {
        auto* tabs = named<QTabWidget>(m_form.get(), "MainPageControl");
        QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("AboutTabSheet"));
        QStringList captions;
        for (int i = 0; i < tabs->count(); ++i)
            captions << tabs->tabText(i);
        // Fixes the order as well as the names of the tabs. pageChangeWithoutPackageDoesNothing()
        // picks pages by index and relies on Export being 1 and Classes being 2.
        QCOMPARE(captions, (QStringList{"General Info", "Export", "Classes", "Units", "SmartFind", "System",
                                        "Dependencies", "Resources", "Compare", "About"}));
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Quillon"));
        QVERIFY(m_dialogs->errors.isEmpty());
    }

    void initialStates()
    {
        QWidget* w = m_form.get();
        // The group name is passed as the message, so a failure in the loop tells which box was
        // enabled.
        for (const char* g : {"GroupBox1", "BuildGroup", "ModTypeGroup", "GroupBox2"})
            QVERIFY2(!named<QGroupBox>(w, g)->isEnabled(), g);
        QVERIFY(!named<QPushButton>(w, "FindReqDPLBtn")->isEnabled());
        QVERIFY(!named<QPushButton>(w, "DPKViewBtn")->isEnabled());
        QVERIFY(!named<QPushButton>(w, "DPKFromDPLBtn")->isEnabled());
        // Unlike its two neighbours, this button is enabled before a package is loaded.
        QVERIFY(named<QPushButton>(w, "DPKFromDCPBtn")->isEnabled());
        QVERIFY(named<QLineEdit>(w, "DescriptionEdit")->isReadOnly());
        QCOMPARE(named<QLineEdit>(w, "PackSearchMaskEdit")->text(), QStringLiteral("*.dpl"));
        QCOMPARE(named<QComboBox>(w, "PackSearchFilterCombo")->count(), 9);
        QCOMPARE(named<QComboBox>(w, "PackSearchFilterCombo")->currentText(),
                 QStringLiteral("Package Library (*.DPL)"));
        QVERIFY(named<QCheckBox>(w, "AutoClearReportCheck")->isChecked());
        QVERIFY(!named<QPushButton>(w, "FindPackStartStopBTN")->isEnabled());
        QVERIFY(!named<QPushButton>(w, "LoadKnownPackBtn")->isEnabled());
        // isHidden() asks whether the button itself was hidden. !isVisible() would hold for any
        // control here, because the window is not shown.
        for (const char* hidden : {"AddKnownPackBtn", "ModifyKnownPackBtn", "RemoveKnownPackBtn"})
            QVERIFY2(named<QPushButton>(w, hidden)->isHidden(), hidden);
        QVERIFY(checkedFlags(w).isEmpty());
    }

    // General Info's compiler line tells the file version in its tool tip;
    // an export that the Compare page asks for is selected on the Export
    // page, whose listing runs first when it has not yet.
    void laterPagesReachTheFirstOnes()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Res70.bpl"));
        // The package is generated into the temporary folder, which must outlive the load; the
        // folder is removed when dir goes out of scope.
        quillon::test::resourcePackage().writeTo(file.toStdString());
        typeAndEnter(file);
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join('|')));
        const QString tip = named<QLineEdit>(m_form.get(), "CompilerEdit")->toolTip();
        QVERIFY2(tip.contains(QStringLiteral("\nFile version 7.0.8.1")), qPrintable(tip));

        // Emits the page's signal directly, so the window's handling is tested without running a
        // comparison. No listing has been asked for yet, which makes this the case where it has to
        // run first.
        emit pageOf<ComparePage>(*m_form)->exportRequested(QStringLiteral("Finalize"));
        auto* tabs = named<QTabWidget>(m_form.get(), "MainPageControl");
        QCOMPARE(tabs->currentWidget(), pageOf<ExportPage>(*m_form));
        QTableView* view = pageOf<ExportPage>(*m_form)->ExpFuncView;
        // selectedRows(2) gives one index per fully selected row, taken from column 2, where the
        // export name stands. The size is checked before the first index is used.
        const QModelIndexList selected = view->selectionModel()->selectedRows(2);
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected[0].data().toString(), QStringLiteral("Finalize"));
    }

    void aboutButtonLandsOnGeneralInfo()
    {
        QVERIFY(pageOf<AboutPage>(*m_form)->toolTip().contains(QStringLiteral("MIT licence")));
        QTest::mouseClick(named<QToolButton>(m_form.get(), "BackAboutBtn"), Qt::LeftButton);
        QCOMPARE(named<QTabWidget>(m_form.get(), "MainPageControl")->currentWidget()->objectName(),
                 QStringLiteral("GenInfoTabSheet"));
    }

    void loadsPackageByEnter()
    {
        QWidget* w = m_form.get();
        typeAndEnter(kFixtures + "/DemoPkg.dpl");
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join('|')));
        QCOMPARE(named<QLineEdit>(w, "DescriptionEdit")->text(), QStringLiteral("Demo Components"));
        // The boxes of three groups are read together: two for use, one for the build and one for
        // the module type.
        QCOMPARE(checkedFlags(w), (QStringList{"Design", "Run-Time", "Rebuild Always (Implicit)", "Package DLL"}));
        QCOMPARE(items(named<QListWidget>(w, "ContainListBox")),
                 (QStringList{"DemoPkg", "SysInit", "DemoEdit", "DemoReg"}));
        QCOMPARE(items(named<QListWidget>(w, "RequireListBox")), QStringList{"vcl30"});
        QVERIFY(named<QPushButton>(w, "DPKViewBtn")->isEnabled());
        QVERIFY(named<QPushButton>(w, "DPKFromDPLBtn")->isEnabled());
        // Loading leaves the listing pending; it runs later, through runListingPass() or when a
        // page needs it.
        QVERIFY(m_form->session().listingPending());
        QVERIFY(m_form->session().package());
        QVERIFY(m_form->session().package()->module().exportCount() > 0);
    }

    void unitFlagsFollowSelection()
    {
        QWidget* w = m_form.get();
        typeAndEnter(kFixtures + "/DemoPkg.dpl");
        auto* units = named<QListWidget>(w, "ContainListBox");
        // Rows follow the unit order checked in loadsPackageByEnter(). The single flag value 0x04
        // is expected to tick two boxes.
        units->setCurrentRow(3); // DemoReg, unit flags 0x04
        QCOMPARE(checkedUnitFlags(w), (QStringList{"Weak Unit", "WeakPackage Unit"}));
        // Going back to the main unit also proves that the boxes of the previous unit are cleared,
        // since the list must hold "Main Unit" alone.
        units->setCurrentRow(0); // DemoPkg, main unit
        QCOMPARE(checkedUnitFlags(w), QStringList{"Main Unit"});
    }

    // The unit flags follow the selected unit only: the focus entering the
    // list shows none, a click on a unit (also the selected one) shows its
    // flags.
    void unitFlagsNotShownForFocusAlone()
    {
        QWidget* w = m_form.get();
        typeAndEnter(kFixtures + "/DemoPkg.dpl");
        // Keyboard focus needs a shown and active window; without these steps hasFocus() below
        // would be false.
        m_form->show();
        m_form->setActivePage(pageOf<GeneralInfoPage>(*m_form));
        QApplication::setActiveWindow(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        auto* units = named<QListWidget>(w, "ContainListBox");
        units->setFocus(Qt::TabFocusReason);
        QVERIFY(units->hasFocus());
        // Taking the focus makes the first row current without selecting it. Code that followed
        // the current row instead of the selection would tick "Main Unit" here.
        QCOMPARE(units->currentRow(), 0); // DemoPkg, the main unit
        QVERIFY(checkedUnitFlags(w).isEmpty());
        // visualItemRect() is in viewport coordinates, so the click has to go to the viewport and
        // not to the list itself.
        const QPoint demoReg = units->visualItemRect(units->item(3)).center();
        QTest::mouseClick(units->viewport(), Qt::LeftButton, {}, demoReg);
        QCOMPARE(checkedUnitFlags(w), (QStringList{"Weak Unit", "WeakPackage Unit"}));
        // Home returns to row 0, the row that was current before without showing flags; now it is
        // selected, so they appear.
        QTest::keyClick(units, Qt::Key_Home);
        QCOMPARE(checkedUnitFlags(w), QStringList{"Main Unit"});
    }

    void missingFileChangesNothing()
    {
        QWidget* w = m_form.get();
        typeAndEnter(kFixtures + "/DemoPkg.dpl");
        typeAndEnter(kFixtures + "/NoSuchPackage.dpl");
        QVERIFY(m_dialogs->errors.isEmpty());
        // The four units of DemoPkg are still listed, so the failed attempt did not reset the
        // page.
        QCOMPARE(named<QListWidget>(w, "ContainListBox")->count(), 4);
        QVERIFY(m_form->session().package());
        // A folder is not a file either.
        typeAndEnter(kFixtures);
        QVERIFY(m_dialogs->errors.isEmpty());
        QVERIFY(m_form->session().package());
    }

    void failedLoadLeavesResetPage_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        // The two rows fail at different stages: the first file opens as a module but is refused
        // as a package, the second is no module at all. The messages differ accordingly.
        QTest::newRow("no Initialize") << "Plain.dll"
                                       << "Invalid package file '" + kFixtures + "/Plain.dll'";
        QTest::newRow("not a module") << "build.sh"
                                      << "Can't load package " + kFixtures +
                                             "/build.sh.\nThe file is not a Win32 image (no MZ signature)";
    }
    void failedLoadLeavesResetPage()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);
        QWidget* w = m_form.get();
        // A good package goes in first, so that units, flags or a session package left behind by
        // the failing load would be seen.
        typeAndEnter(kFixtures + "/DemoPkg.dpl");
        typeAndEnter(kFixtures + "/" + file);
        // One message in total, so the good load before it reported nothing.
        QCOMPARE(m_dialogs->errors, QStringList{message});
        // The reset page is not blank: the module type box "Undefined" stays ticked.
        QCOMPARE(checkedFlags(w), QStringList{"Undefined"});
        QCOMPARE(named<QListWidget>(w, "ContainListBox")->count(), 0);
        QCOMPARE(named<QListWidget>(w, "RequireListBox")->count(), 0);
        QVERIFY(!m_form->session().package());
        // The session keeps the name of the file that failed although it holds no package, so a
        // file name alone does not mean that something is loaded.
        QCOMPARE(m_form->session().fileName(), (kFixtures + "/" + file).toStdString());
        // The edit and the description stay as they were before the attempt.
        QCOMPARE(named<QLineEdit>(w, "DescriptionEdit")->text(), QStringLiteral("Demo Components"));
    }

    // The title names the loaded package, on one line whatever its file
    // is called, and only while one is loaded.
    void titleNamesLoadedPackage()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The name contains a real line break, which the title has to show as the four characters
        // \x0A to stay on one line.
        const QString odd = dir.filePath(QStringLiteral("two\nlines.bpl"));
        QVERIFY(QFile::copy(kFixtures + "/DemoPkg.dpl", odd));
        typeAndEnter(kFixtures + "/DemoPkg.dpl");
        QCOMPARE(m_form->windowTitle(), QString::fromUtf8("Quillon \u2014 DemoPkg.dpl"));
        // Handed over directly, as a name with a line break does not suit a single-line edit.
        m_form->loadPackageFile(odd);
        QCOMPARE(m_form->windowTitle(), QString::fromUtf8("Quillon \u2014 two\\x0Alines.bpl"));
        // This load fails, so the name of the package loaded before must leave the title.
        typeAndEnter(kFixtures + "/Plain.dll");
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Quillon"));
        typeAndEnter(kFixtures + "/NoInfo.dpl");
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Quillon"));
    }

    void moduleWithoutTableShowsDescriptionOnly()
    {
        QWidget* w = m_form.get();
        typeAndEnter(kFixtures + "/NoInfo.dpl");
        // This message carries the bare file name, while the one for Plain.dll in
        // failedLoadLeavesResetPage_data() has the full path.
        QCOMPARE(m_dialogs->errors, QStringList{"Cannot access package information for package 'NoInfo.dpl'"});
        QCOMPARE(checkedFlags(w), QStringList{"Undefined"});
        QCOMPARE(named<QLineEdit>(w, "FileNameEdit")->text(), kFixtures + "/NoInfo.dpl");
    }

    void openDialogLoadsChosenFile()
    {
        // The answers are used in order, one per dialog: the first click gets the file, the second
        // gets nullopt, which stands for Cancel.
        m_dialogs->fileAnswers.push_back(kFixtures + "/DemoPkg.dpl");
        m_dialogs->fileAnswers.push_back(std::nullopt);
        QTest::mouseClick(named<QPushButton>(m_form.get(), "LoadBtn"), Qt::LeftButton);
        QCOMPARE(m_dialogs->fileRequests.size(), size_t(1));
        QCOMPARE(m_dialogs->fileRequests[0].filterIndex, 1);
        QVERIFY(m_dialogs->fileRequests[0].filter.startsWith("Delphi Package (*.DPL)|*.DPL|"));
        QCOMPARE(named<QLineEdit>(m_form.get(), "FileNameEdit")->text(), kFixtures + "/DemoPkg.dpl");
        // Cancelling changes nothing.
        QTest::mouseClick(named<QPushButton>(m_form.get(), "LoadBtn"), Qt::LeftButton);
        QVERIFY(m_form->session().package());
    }

    // A package file whose name is not UTF-8 ("Caf\xE9.dpl", Latin-1)
    // loads from every way in; the edit shows its name readably, and Enter
    // in it loads the same file again.
    void loadsFileNamedOutsideUtf8_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("open dialog") << "dialog";
        QTest::newRow("name typed as shown") << "typed";
        QTest::newRow("SmartFind report") << "find";
        QTest::newRow("System page") << "system";
    }
    void loadsFileNamedOutsideUtf8()
    {
        QFETCH(QString, way);
        QWidget* w = m_form.get();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The byte E9 followed by a dot is not valid UTF-8, so the path is kept as a std::string;
        // a QString could not carry it unchanged. The escape ends at the dot, which is no hex
        // digit.
        const std::string file = dir.path().toStdString() + "/Caf\xE9.dpl";
        // Qt does not see the file, so the folder cannot remove it.
        const auto removeFile = qScopeGuard([&] { std::remove(file.c_str()); });
        {
            QFile in(kFixtures + "/DemoPkg.dpl");
            QVERIFY(in.open(QIODevice::ReadOnly));
            const QByteArray bytes = in.readAll();
            // C stdio takes the path as raw bytes, whereas QFile would encode a QString and create
            // a file of another name.
            std::FILE* out = std::fopen(file.c_str(), "wb");
            QVERIFY(out);
            QCOMPARE(std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out), size_t(bytes.size()));
            // Closing flushes the copy, so the loads below read a complete file.
            std::fclose(out);
        }
        // What the user should see: byte E9 read as CP1252 is U+00E9. Encoded as UTF-8 it would be
        // C3 A9, which names a different file.
        const QString shown = dir.path() + QStringLiteral("/Caf\u00E9.dpl"); // in CP1252

        if (way == "dialog") {
            // Qt's file dialogs decode names their way: U+FFFD for the byte.
            m_dialogs->fileAnswers.push_back(QFile::decodeName(QByteArray::fromStdString(file)));
            QTest::mouseClick(named<QPushButton>(w, "LoadBtn"), Qt::LeftButton);
        } else if (way == "typed") {
            // The name as shown must lead back to the file with the raw byte, although no file has
            // exactly the typed name in UTF-8.
            typeAndEnter(shown);
        } else if (way == "find") {
            auto* tree = named<QTreeView>(w, "FindPackageShellTree");
            auto* model = qobject_cast<QFileSystemModel*>(tree->model());
            // Chooses the temporary folder as the place to search, so the report can hold no other
            // package than the copy.
            tree->setCurrentIndex(model->index(dir.path()));
            named<QLineEdit>(w, "PackSearchMaskEdit")->setText("*.dpl");
            QTest::mouseClick(named<QPushButton>(w, "FindPackStartStopBTN"), Qt::LeftButton);
            auto* report = named<QTreeView>(w, "FindPackageListView");
            // The count is read straight after the click, so the search has to be finished when
            // the click returns. A search that ran on in the background would need a wait here.
            QCOMPARE(report->model()->rowCount(), 1);
            QCOMPARE(report->model()->index(0, 0).data().toString(), QStringLiteral("Caf\u00E9.dpl"));
            report->setCurrentIndex(report->model()->index(0, 0));
            QTest::mouseClick(named<QPushButton>(w, "FindPackLoadPackageBtn"), Qt::LeftButton);
        } else {
            // fromStdString() decodes UTF-8 and puts U+FFFD in place of the byte E9, so the window
            // must find the file from a damaged name.
            m_form->loadPackageFile(QString::fromStdString(file)); // as the System page hands it over
        }
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join('|')));
        QVERIFY(m_form->session().package());
        // The session holds the exact bytes of the name, while the edit checked next holds the
        // readable form.
        QCOMPARE(m_form->session().fileName(), file);
        QCOMPARE(named<QLineEdit>(w, "FileNameEdit")->text(), shown);
        QCOMPARE(named<QLineEdit>(w, "DescriptionEdit")->text(), QStringLiteral("Demo Components"));

        // Running the listing clears the pending mark, so that the Return below can be seen to
        // load again. Without this step a Return that did nothing would pass, because the package
        // would still be there.
        m_form->runListingPass();
        QVERIFY(!m_form->session().listingPending());
        QTest::keyClick(named<QLineEdit>(w, "FileNameEdit"), Qt::Key_Return);
        QVERIFY(m_form->session().listingPending()); // reset by a new load
        QVERIFY(m_form->session().package());
        QCOMPARE(m_form->session().fileName(), file);
        // The package source proposal shows the name the same way.
        m_dialogs->fileAnswers.push_back(std::nullopt);
        // The dialog is cancelled, but its request has been recorded with the proposed name, where
        // DPK replaces the package's extension.
        QTest::mouseClick(named<QPushButton>(w, "DPKFromDPLBtn"), Qt::LeftButton);
        QCOMPARE(m_dialogs->fileRequests.back().fileName, QStringLiteral("Caf\u00E9.DPK"));
    }

    void findRequiredPreparesSearch()
    {
        QWidget* w = m_form.get();
        auto* combo = named<QComboBox>(w, "PackSearchFilterCombo");
        auto* system = named<QCheckBox>(w, "FindPackSYSTEMOnlyCheck");
        // Filter and check box are moved away from the values expected at the end, so the test
        // shows that the button resets them.
        combo->setCurrentIndex(3);
        system->setChecked(true);
        typeAndEnter(kFixtures + "/DemoPkg.dpl");
        auto* req = named<QListWidget>(w, "RequireListBox");
        auto* find = named<QPushButton>(w, "FindReqDPLBtn");
        QVERIFY(!find->isEnabled());
        // Loading alone does not enable the button; it takes a selected entry in the list of
        // required packages.
        req->item(0)->setSelected(true);
        QVERIFY(find->isEnabled());
        QTest::mouseClick(find, Qt::LeftButton);
        QCOMPARE(named<QTabWidget>(w, "MainPageControl")->currentWidget()->objectName(),
                 QStringLiteral("FindTabSheet"));
        QCOMPARE(combo->currentIndex(), 0);
        QVERIFY(!system->isChecked());
        // The mask is the selected entry with .DPL added: vcl30 becomes vcl30.DPL.
        QCOMPARE(named<QLineEdit>(w, "PackSearchMaskEdit")->text(), QStringLiteral("vcl30.DPL"));
    }

    void pageChangeWithoutPackageDoesNothing()
    {
        auto* tabs = named<QTabWidget>(m_form.get(), "MainPageControl");
        // Indices 1 and 2 are Export and Classes. With a package the Export page would run the
        // listing; without one it must stay pending and raise no error.
        tabs->setCurrentIndex(1);
        tabs->setCurrentIndex(2);
        QVERIFY(m_form->session().listingPending());
        QVERIFY(m_dialogs->errors.isEmpty());
    }

    void errorBoxAppendsFullStop_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Failed"
                                << "Failed.";
        QTest::newRow("full stop") << "Done."
                                   << "Done.";
        QTest::newRow("parenthesis") << "x)"
                                     << "x)";
        QTest::newRow("quote") << "file 'a'"
                               << "file 'a'";
        // Two rules meet here: the CR LF pair becomes a single line feed, and the text ends in a
        // letter, so a full stop is added.
        QTest::newRow("line break") << "a\r\nb"
                                    << "a\nb.";
    }
    void errorBoxAppendsFullStop()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        // Calls the window directly; the scripted dialogs record the text after its treatment, so
        // the comparison sees what the user would read.
        m_form->showFailure(message);
        QCOMPARE(m_dialogs->errors, QStringList{shown});
    }
};

// QTEST_MAIN creates the QApplication that the widgets need before a test builds its window. The
// moc output follows because the Q_OBJECT class lives in this source file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
