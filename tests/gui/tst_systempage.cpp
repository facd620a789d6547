// The System page over a temporary Wine prefix, driven through its widgets.

#include "gui/Dialogs.h"
#include "gui/MainWindow.h"
#include "gui/PathEdit.h"
#include "gui/pages/AboutPage.h"
#include "gui/pages/ClassesPage.h"
#include "gui/pages/DependenciesPage.h"
#include "gui/pages/ExportPage.h"
#include "gui/pages/GeneralInfoPage.h"
#include "gui/pages/SmartFindPage.h"
#include "gui/pages/SystemPage.h"
#include "support/IdeFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TempPrefix.h"
#include "support/WindowPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

using namespace quillon;
using namespace quillon::gui;
using namespace quillon::test;
using quillon::test::TempPrefix;

namespace {

const QString kFixtures = QStringLiteral(QUILLON_FIXTURES_DIR);

// The lines are registry file text, where a backslash is doubled, and C++ doubles it once more:
// four in the literal are two in the file and one in the value.
std::string delphiKey(const std::string& sub, std::initializer_list<std::string> lines)
{
    return TempPrefix::key("Software\\Borland\\Delphi\\3.0\\" + sub, lines);
}

QStringList rowTexts(QTreeWidgetItem* item)
{
    QStringList out;
    for (int c = 0; c < item->columnCount(); ++c)
        out << item->text(c);
    return out;
}

} // namespace

// A test first writes the registry into the temporary prefix, then calls start, because the page
// is filled while the window is built. After that it works the widgets and compares them with
// user.reg as it stands on disk. The ServerLock and folder tests make the store fail on purpose,
// to see what the page reports and what it keeps.
class TestSystemPage : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempPrefix> m_prefix;
    std::shared_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<MainWindow> m_form;

    // Builds the window over m_prefix. Whatever the page should show at first has to be in the
    // prefix before this call.
    void start()
    {
        // Must come before the window is made, which finds the prefix through this variable.
        qputenv("WINEPREFIX", QByteArray::fromStdString(m_prefix->folder()));
        m_dialogs = std::make_shared<ScriptedDialogs>();
        m_form = std::make_unique<MainWindow>(m_dialogs);
    }
    // Reads the file anew at each call, so a check sees what has really been stored and not what
    // the page holds in memory.
    std::string userReg() const { return m_prefix->readFile("user.reg"); }

    // An IDE with two known packages (one of them also disabled), one lost
    // package, a default package, paths and options.
    void writeIdeSettings()
    {
        // Just this one file exists in the prefix. Missing.dpl and Gone.dpl are named in the
        // registry below but never written, which gives the rows without a file.
        m_prefix->writeFile("drive_c/Lib/DemoPkg.dpl", test::readWholeFile((kFixtures + "/DemoPkg.dpl").toStdString()));
        // The disabled entry for DemoPkg.dpl is in lower case while the known one is not, so the
        // two become one row only if paths are compared without regard to case.
        m_prefix->writeUserReg(
            delphiKey("Add to Package", {"\"AddToPackageName\"=\"C:\\\\Lib\\\\Default.dpk\""}) +
            delphiKey("Compiling", {"\"ShowPackageDetails\"=\"0\"", "\"WarnOnPackageRebuild\"=\"1\""}) +
            delphiKey("Debugging",
                      {"\"DetailedExceptions\"=\"1\"", "\"EnableCPU\"=\"0\"", "\"FlyOverWatches\"=\"0\""}) +
            delphiKey("Disabled Packages",
                      {"\"C:\\\\Lib\\\\Gone.dpl\"=\"Lost one\"", "\"c:\\\\lib\\\\demopkg.dpl\"=\"Demo\""}) +
            delphiKey("Known Packages", {"\"C:\\\\Lib\\\\DemoPkg.dpl\"=\"Demo Components\"",
                                         "\"C:\\\\Lib\\\\Missing.dpl\"=\"Not there\""}) +
            delphiKey("Library", {"\"PackageDCPOutputDir\"=\"C:\\\\Out\\\\Dcp\"",
                                  "\"PackageDLLOutputDir\"=\"C:\\\\Out\\\\Dpl\"", "\"SearchPath\"=\"C:\\\\Lib\""}));
    }

private slots:
    void init() { m_prefix = std::make_unique<TempPrefix>(); }
    void cleanup()
    {
        // The window goes first, while its prefix still exists, and the variable is removed last
        // so that it does not name a deleted folder.
        m_form.reset();
        m_prefix.reset();
        qunsetenv("WINEPREFIX");
    }

    void noPrefixGivesEmptyPageWithoutMessage()
    {
        // Set by hand, as start would point the variable to the prefix that init made.
        qputenv("WINEPREFIX", "/nonexistent/quillon-prefix");
        m_dialogs = std::make_shared<ScriptedDialogs>();
        m_form = std::make_unique<MainWindow>(m_dialogs);
        QVERIFY(m_dialogs->errors.isEmpty());
        QCOMPARE(pageOf<SystemPage>(*m_form)->KnownPackListView->topLevelItemCount(), 0);
        QVERIFY(pageOf<SystemPage>(*m_form)->LibPathEdit->text().isEmpty());
        // Edits store nothing and say nothing.
        QTest::keyClicks(pageOf<SystemPage>(*m_form)->LibPathEdit, "C:\\x");
        QVERIFY(m_dialogs->errors.isEmpty());
    }

    void fillShowsPackagesAndSettings()
    {
        writeIdeSettings();
        const std::string before = userReg();
        start();
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join('|')));
        QTreeWidget* list = pageOf<SystemPage>(*m_form)->KnownPackListView;
        // Four registry entries give three rows: the two for DemoPkg.dpl share one, and
        // Missing.dpl and Gone.dpl have one each.
        QCOMPARE(list->topLevelItemCount(), 3);
        const QStringList demo = rowTexts(list->topLevelItem(0));
        // The state comes from the disabled entry, but the description from the known one: "Demo
        // Components" and not "Demo".
        QCOMPARE(demo.mid(0, 6), (QStringList{"DemoPkg.dpl", "Off", "Demo Components", "Run/Dsgn", "No", "C:\\Lib\\"}));
        QVERIFY(!demo[6].isEmpty()); // size: the file was reached through the prefix's drive c:
        // A known package stays "On" although its file is missing. What would be read from the
        // file is then "Unknown" or, for the size, empty.
        QCOMPARE(rowTexts(list->topLevelItem(1)).mid(0, 7),
                 (QStringList{"Missing.dpl", "On", "Not there", "Unknown", "No", "C:\\Lib\\", ""}));
        // "Lost" marks a package that is listed as disabled but not as known.
        QCOMPARE(rowTexts(list->topLevelItem(2)).mid(0, 3), (QStringList{"Gone.dpl", "Lost", "Lost one"}));
        QCOMPARE(pageOf<SystemPage>(*m_form)->DefPackFilenameEdit->text(), QStringLiteral("C:\\Lib\\Default.dpk"));
        QCOMPARE(pageOf<SystemPage>(*m_form)->PackDLLDiretoryEdit->text(), QStringLiteral("C:\\Out\\Dpl"));
        QCOMPARE(pageOf<SystemPage>(*m_form)->PackDCPDiretoryEdit->text(), QStringLiteral("C:\\Out\\Dcp"));
        QCOMPARE(pageOf<SystemPage>(*m_form)->LibPathEdit->text(), QStringLiteral("C:\\Lib"));
        // The stored "1" ticks a box and "0" clears it; both values occur here, so a page that
        // ignored them would fail one of the checks.
        QVERIFY(pageOf<SystemPage>(*m_form)->POWarnOnRebuildCheck->isChecked());
        QVERIFY(!pageOf<SystemPage>(*m_form)->POShowDetailsCheck->isChecked());
        QVERIFY(pageOf<SystemPage>(*m_form)->DODetailedExcpCheck->isChecked());
        QVERIFY(!pageOf<SystemPage>(*m_form)->DOCPURegisterCheck->isChecked());
        QVERIFY(!pageOf<SystemPage>(*m_form)->LoadKnownPackBtn->isEnabled());
        // Starting changes no registry value.
        QCOMPARE(userReg(), before);
    }

    void selectionEnablesLoadExceptForLostRows()
    {
        writeIdeSettings();
        start();
        QTreeWidget* list = pageOf<SystemPage>(*m_form)->KnownPackListView;
        // Row 2 is Gone.dpl, the lost one.
        list->setCurrentItem(list->topLevelItem(2));
        QVERIFY(!pageOf<SystemPage>(*m_form)->LoadKnownPackBtn->isEnabled());
        list->setCurrentItem(list->topLevelItem(0));
        QVERIFY(pageOf<SystemPage>(*m_form)->LoadKnownPackBtn->isEnabled());
        QTest::mouseClick(pageOf<SystemPage>(*m_form)->LoadKnownPackBtn, Qt::LeftButton);
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join('|')));
        QCOMPARE(pageControlOf(*m_form)->currentWidget(), pageOf<GeneralInfoPage>(*m_form));
        QCOMPARE(pageOf<GeneralInfoPage>(*m_form)->DescriptionEdit->text(), QStringLiteral("Demo Components"));
        // A row whose file is missing loads nothing and says nothing.
        m_form->setActivePage(pageOf<SystemPage>(*m_form));
        list->setCurrentItem(list->topLevelItem(1));
        // Return on the list stands in for the button. The page staying in front shows that no
        // load took place, since the load above moved to General Info.
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(pageControlOf(*m_form)->currentWidget(), pageOf<SystemPage>(*m_form));
        QVERIFY(m_dialogs->errors.isEmpty());
    }

    void everyEditIsStoredAtOnce()
    {
        writeIdeSettings();
        start();
        // Without this the typed text would be added to the stored C:\Lib.
        pageOf<SystemPage>(*m_form)->LibPathEdit->clear();
        QTest::keyClicks(pageOf<SystemPage>(*m_form)->LibPathEdit, "D:\\New");
        // The value in the file has its backslash doubled.
        QVERIFY(userReg().find("\"SearchPath\"=\"D:\\\\New\"") != std::string::npos);
        // EnableCPU starts as "0", so the first click must store "1" and the second "0" again,
        // which tests both directions.
        QTest::mouseClick(pageOf<SystemPage>(*m_form)->DOCPURegisterCheck, Qt::LeftButton);
        QVERIFY(userReg().find("\"EnableCPU\"=\"1\"") != std::string::npos);
        QTest::mouseClick(pageOf<SystemPage>(*m_form)->DOCPURegisterCheck, Qt::LeftButton);
        QVERIFY(userReg().find("\"EnableCPU\"=\"0\"") != std::string::npos);
        // A chosen default package in a folder with a blank is shown quoted
        // and stored without the quotes.
        m_prefix->writeFile("drive_c/My Src/Pkg.dpk", "package Pkg;");
        // The answer is a path of the host system. The page has to turn it into its drive C: form,
        // which the two checks below expect.
        m_dialogs->fileAnswers.push_back(QString::fromStdString(m_prefix->path("drive_c/My Src/Pkg.dpk")));
        pageOf<SystemPage>(*m_form)->DefPackFilenameEdit->onBrowse();
        QCOMPARE(pageOf<SystemPage>(*m_form)->DefPackFilenameEdit->text(), QStringLiteral("\"C:\\My Src\\Pkg.dpk\""));
        QVERIFY(userReg().find("\"AddToPackageName\"=\"C:\\\\My Src\\\\Pkg.dpk\"") != std::string::npos);
        QVERIFY(m_dialogs->errors.isEmpty());
    }

    void refusedWriteIsReportedAndLosesNothing()
    {
        writeIdeSettings();
        start();
        // Taken after start, so that the comparison at the end covers the refused edit alone.
        const std::string before = userReg();
        {
            // The store refuses to write while this lock is held. The block ends it again before
            // the results are compared.
            test::ServerLock server(m_prefix->prefix(), false, false);
            QVERIFY(server.held());
            // One key only, as an edit is stored at each key and another one would bring a second
            // message.
            QTest::keyClicks(pageOf<SystemPage>(*m_form)->LibPathEdit, "x");
        }
        QCOMPARE(m_dialogs->errors, QStringList{"Failed to set data for 'SearchPath'"});
        // The field keeps what was typed, C:\Lib with an x behind it, although the registry still
        // holds the old value.
        QCOMPARE(pageOf<SystemPage>(*m_form)->LibPathEdit->text(), QStringLiteral("C:\\Libx"));
        QCOMPARE(userReg(), before);
    }

    void unreadableRegistryIsNamedOnce()
    {
        // user.reg is a folder: one error box says so after the fill; each
        // edit then is refused with the store's own message.
        QVERIFY(QDir().mkdir(QString::fromStdString(m_prefix->path("user.reg"))));
        start();
        QCOMPARE(m_dialogs->errors,
                 QStringList{QString::fromStdString("Cannot read the registry file " + m_prefix->path("user.reg") +
                                                    ": it is a folder.")});
        QCOMPARE(pageOf<SystemPage>(*m_form)->KnownPackListView->topLevelItemCount(), 0);
        QTest::keyClicks(pageOf<SystemPage>(*m_form)->LibPathEdit, "x");
        // One message from the fill and one from the single key.
        QCOMPARE(m_dialogs->errors.size(), 2);
        QCOMPARE(m_dialogs->errors.last(), QStringLiteral("Failed to set data for 'SearchPath'"));
        QCOMPARE(pageOf<SystemPage>(*m_form)->LibPathEdit->text(), QStringLiteral("x"));
    }

    void badOptionEndsTheFillWithMessage()
    {
        // One value has its blank in front, the other behind. A single message, for '2 ', is
        // expected: the blank in front is not complained of.
        m_prefix->writeUserReg(
            delphiKey("Compiling", {"\"ShowPackageDetails\"=\" 2\"", "\"WarnOnPackageRebuild\"=\"2 \""}) +
            delphiKey("Library", {"\"SearchPath\"=\"C:\\\\Lib\""}));
        start();
        QCOMPARE(m_dialogs->errors, QStringList{"'2 ' is not a valid integer value."});
        // The library path is shown in spite of the failed option.
        QCOMPARE(pageOf<SystemPage>(*m_form)->LibPathEdit->text(), QStringLiteral("C:\\Lib"));
        QVERIFY(!pageOf<SystemPage>(*m_form)->POShowDetailsCheck->isChecked());
    }

    void otherIdesThroughTheChoice()
    {
        // Takes the place of the prefix from init, which no window has used yet. The counts and
        // row numbers below depend on what writeIdeFixture puts into it, so a change there means a
        // change here.
        m_prefix = std::make_unique<TempPrefix>(WinePrefix::Arch::Win64);
        writeIdeFixture(*m_prefix);
        start();
        auto* page = pageOf<SystemPage>(*m_form);
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join('|')));
        // Delphi 3 first, as the page was; then by version.
        QCOMPARE(page->IdeChoiceBox->count(), 7);
        QCOMPARE(page->IdeChoiceBox->itemText(0), QStringLiteral("Delphi 3"));
        QCOMPARE(page->IdeChoiceBox->itemText(1), QStringLiteral("Delphi 7"));
        QCOMPARE(page->IdeChoiceBox->itemText(3), QStringLiteral("Delphi 2010 (defaults)"));
        // The window is not shown yet, so isVisible would be false for both lists. isVisibleTo
        // tells whether a widget would appear once the page does.
        QVERIFY(page->KnownPackListView->isVisibleTo(page));
        QVERIFY(!page->IdePackListView->isVisibleTo(page));
        QCOMPARE(page->KnownPackListView->topLevelItemCount(), 1);
        // The choice takes no room from the controls below it.
        m_form->show();
        m_form->setActivePage(page);
        // Gives the rectangles of some controls in the page's own coordinates, so that one inside
        // a nested container is measured from the same corner as the others. Pending events are
        // handled first to let the layout settle.
        auto places = [page] {
            QList<QRect> out;
            for (QWidget* w : std::initializer_list<QWidget*>{page->KnownPackListView, page->LoadKnownPackBtn,
                                                              page->DefPackFilenameEdit, page->POShowDetailsCheck,
                                                              page->DOCPURegisterCheck, page->LibPathEdit}) {
                QCoreApplication::processEvents();
                out << QRect(w->mapTo(page, QPoint(0, 0)), w->size());
            }
            return out;
        };
        const QList<QRect> withChoice = places();
        page->IdeChoiceBox->hide();
        // Makes the layout take in the hidden box at once, before the second measurement.
        page->layout()->activate();
        QCOMPARE(places(), withChoice);
        page->IdeChoiceBox->show();

        // Emitting the signal runs what a user's choice would run, without opening the box. Index
        // 1 is "Delphi 7".
        emit page->IdeChoiceBox->activated(1);
        QVERIFY(!page->KnownPackListView->isVisibleTo(page));
        QVERIFY(!page->LibPathEdit->isVisibleTo(page));
        QTreeWidget* list = page->IdePackListView;
        QVERIFY(list->isVisibleTo(page));
        QCOMPARE(list->topLevelItemCount(), 9);
        QCOMPARE(rowTexts(list->topLevelItem(0)).mid(0, 4),
                 (QStringList{"good70.bpl", "Known Packages", "On", "Good"}));
        QCOMPARE(list->topLevelItem(5)->text(2), QStringLiteral("Off"));
        QCOMPARE(page->IdeLibraryView->topLevelItemCount(), 2);

        // Load Selected loads the registration's file.
        list->setCurrentItem(list->topLevelItem(0));
        QVERIFY(page->LoadKnownPackBtn->isEnabled());
        QTest::mouseClick(page->LoadKnownPackBtn, Qt::LeftButton);
        QCOMPARE(pageControlOf(*m_form)->currentWidget(), pageOf<GeneralInfoPage>(*m_form));
        // Loading has brought General Info to the front, so the test has to return before it uses
        // the System page again.
        m_form->setActivePage(page);

        // The check puts each problem under its package; a problem of what
        // the package requires leads to the Dependencies page.
        QTest::mouseClick(page->IdeCheckBtn, Qt::LeftButton);
        // Problems are child rows of their package, so the total is the sum over the top-level
        // rows, whose own number is not changed by the check.
        int problems = 0;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            problems += list->topLevelItem(i)->childCount();
        QCOMPARE(problems, 7);
        QVERIFY(list->topLevelItem(3)->child(0)->text(0).startsWith(QStringLiteral("duplicate unit: ")));
        QVERIFY(list->topLevelItem(7)->child(0)->text(0).startsWith(QStringLiteral("missing export: ")));
        list->setCurrentItem(list->topLevelItem(7)->child(0));
        QTest::mouseClick(page->LoadKnownPackBtn, Qt::LeftButton);
        QCOMPARE(pageControlOf(*m_form)->currentWidget(), pageOf<DependenciesPage>(*m_form));
        m_form->setActivePage(page);

        // Disable, enable after the warning, remove after the confirmation.
        list->setCurrentItem(list->topLevelItem(7));
        QTest::mouseClick(page->IdeDisableBtn, Qt::LeftButton);
        QCOMPARE(list->topLevelItem(7)->text(2), QStringLiteral("Off"));
        // In a Wine registry file a key's name is closed by a bracket and followed by a blank and
        // a time, so this finds the key itself.
        QVERIFY(userReg().find("Disabled Packages] ") != std::string::npos);
        list->setCurrentItem(list->topLevelItem(7));
        // One answer for each of the two clicks on Enable: the first declines and the row stays
        // "Off", the second agrees and it becomes "On".
        m_dialogs->confirmAnswers = {false, true};
        QTest::mouseClick(page->IdeEnableBtn, Qt::LeftButton);
        QCOMPARE(list->topLevelItem(7)->text(2), QStringLiteral("Off"));
        // The warning names the missing symbol. Row 7 is the package under which the check above
        // found a missing export.
        QVERIFY(m_dialogs->confirmTexts.last().contains("@Classes@TList@Add$qqrpv"));
        QTest::mouseClick(page->IdeEnableBtn, Qt::LeftButton);
        QCOMPARE(list->topLevelItem(7)->text(2), QStringLiteral("On"));
        // The last of the nine rows is removed, leaving eight.
        list->setCurrentItem(list->topLevelItem(8));
        m_dialogs->confirmAnswers = {true};
        QTest::mouseClick(page->IdeRemoveBtn, Qt::LeftButton);
        QCOMPARE(list->topLevelItemCount(), 8);
        // The name must be gone from the whole file, not just from the list.
        QVERIFY(userReg().find("text.bpl") == std::string::npos);
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join('|')));

        // Back to Delphi 3: the page as it was.
        emit page->IdeChoiceBox->activated(0);
        // Choosing index 0 has to undo what choosing index 1 did: the Delphi 3 list and its path
        // field come back and the other list goes.
        QVERIFY(page->KnownPackListView->isVisibleTo(page));
        QVERIFY(page->LibPathEdit->isVisibleTo(page));
        QVERIFY(!list->isVisibleTo(page));
    }
};

QTEST_MAIN(TestSystemPage)
#include "tst_systempage.moc"
