// The System page over a temporary Wine prefix, driven through its widgets.

#include "gui/Dialogs.h"
#include "gui/TBrowseEdit.h"
#include "gui/TPackageForm.h"
#include "gui/pages/AboutPage.h"
#include "gui/pages/ClassesPage.h"
#include "gui/pages/ExportPage.h"
#include "gui/pages/GeneralInfoPage.h"
#include "gui/pages/SmartFindPage.h"
#include "gui/pages/SystemPage.h"
#include "support/TempPrefix.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

using namespace quillon;
using namespace quillon::gui;
using quillon::test::TempPrefix;

namespace {

const QString kFixtures = QStringLiteral(QUILLON_FIXTURES_DIR);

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

class TestSystemPage : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempPrefix> m_prefix;
    std::shared_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<TPackageForm> m_form;

    void start()
    {
        qputenv("WINEPREFIX", QByteArray::fromStdString(m_prefix->folder()));
        m_dialogs = std::make_shared<ScriptedDialogs>();
        m_form = std::make_unique<TPackageForm>(m_dialogs);
    }
    std::string userReg() const { return m_prefix->readFile("user.reg"); }

    // An IDE with two known packages (one of them also disabled), one lost
    // package, a default package, paths and options.
    void writeIdeSettings()
    {
        m_prefix->writeFile("drive_c/Lib/DemoPkg.dpl", test::readWholeFile((kFixtures + "/DemoPkg.dpl").toStdString()));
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
        m_form.reset();
        m_prefix.reset();
        qunsetenv("WINEPREFIX");
    }

    void noPrefixGivesEmptyPageWithoutMessage()
    {
        qputenv("WINEPREFIX", "/nonexistent/quillon-prefix");
        m_dialogs = std::make_shared<ScriptedDialogs>();
        m_form = std::make_unique<TPackageForm>(m_dialogs);
        QVERIFY(m_dialogs->errors.isEmpty());
        QCOMPARE(m_form->SystemTabSheet->KnownPackListView->topLevelItemCount(), 0);
        QVERIFY(m_form->SystemTabSheet->LibPathEdit->text().isEmpty());
        // Edits store nothing and say nothing.
        QTest::keyClicks(m_form->SystemTabSheet->LibPathEdit, "C:\\x");
        QVERIFY(m_dialogs->errors.isEmpty());
    }

    void fillShowsPackagesAndSettings()
    {
        writeIdeSettings();
        const std::string before = userReg();
        start();
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join('|')));
        QTreeWidget* list = m_form->SystemTabSheet->KnownPackListView;
        QCOMPARE(list->topLevelItemCount(), 3);
        const QStringList demo = rowTexts(list->topLevelItem(0));
        QCOMPARE(demo.mid(0, 6), (QStringList{"DemoPkg.dpl", "Off", "Demo Components", "Run/Dsgn", "No", "C:\\Lib\\"}));
        QVERIFY(!demo[6].isEmpty()); // size: the file was reached through the prefix's drive c:
        QCOMPARE(rowTexts(list->topLevelItem(1)).mid(0, 7),
                 (QStringList{"Missing.dpl", "On", "Not there", "Unknown", "No", "C:\\Lib\\", ""}));
        QCOMPARE(rowTexts(list->topLevelItem(2)).mid(0, 3), (QStringList{"Gone.dpl", "Lost", "Lost one"}));
        QCOMPARE(m_form->SystemTabSheet->DefPackFilenameEdit->text(), QStringLiteral("C:\\Lib\\Default.dpk"));
        QCOMPARE(m_form->SystemTabSheet->PackDLLDiretoryEdit->text(), QStringLiteral("C:\\Out\\Dpl"));
        QCOMPARE(m_form->SystemTabSheet->PackDCPDiretoryEdit->text(), QStringLiteral("C:\\Out\\Dcp"));
        QCOMPARE(m_form->SystemTabSheet->LibPathEdit->text(), QStringLiteral("C:\\Lib"));
        QVERIFY(m_form->SystemTabSheet->POWarnOnRebuildCheck->isChecked());
        QVERIFY(!m_form->SystemTabSheet->POShowDetailsCheck->isChecked());
        QVERIFY(m_form->SystemTabSheet->DODetailedExcpCheck->isChecked());
        QVERIFY(!m_form->SystemTabSheet->DOCPURegisterCheck->isChecked());
        QVERIFY(!m_form->SystemTabSheet->LoadKnownPackBtn->isEnabled());
        // Starting changes no registry value.
        QCOMPARE(userReg(), before);
    }

    void selectionEnablesLoadExceptForLostRows()
    {
        writeIdeSettings();
        start();
        QTreeWidget* list = m_form->SystemTabSheet->KnownPackListView;
        list->setCurrentItem(list->topLevelItem(2));
        QVERIFY(!m_form->SystemTabSheet->LoadKnownPackBtn->isEnabled());
        list->setCurrentItem(list->topLevelItem(0));
        QVERIFY(m_form->SystemTabSheet->LoadKnownPackBtn->isEnabled());
        QTest::mouseClick(m_form->SystemTabSheet->LoadKnownPackBtn, Qt::LeftButton);
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join('|')));
        QCOMPARE(m_form->MainPageControl->currentWidget(), m_form->GenInfoTabSheet);
        QCOMPARE(m_form->GenInfoTabSheet->DescriptionEdit->text(), QStringLiteral("Demo Components"));
        // A row whose file is missing loads nothing and says nothing.
        m_form->setActivePage(m_form->SystemTabSheet);
        list->setCurrentItem(list->topLevelItem(1));
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(m_form->MainPageControl->currentWidget(), m_form->SystemTabSheet);
        QVERIFY(m_dialogs->errors.isEmpty());
    }

    void everyEditIsStoredAtOnce()
    {
        writeIdeSettings();
        start();
        m_form->SystemTabSheet->LibPathEdit->clear();
        QTest::keyClicks(m_form->SystemTabSheet->LibPathEdit, "D:\\New");
        QVERIFY(userReg().find("\"SearchPath\"=\"D:\\\\New\"") != std::string::npos);
        QTest::mouseClick(m_form->SystemTabSheet->DOCPURegisterCheck, Qt::LeftButton);
        QVERIFY(userReg().find("\"EnableCPU\"=\"1\"") != std::string::npos);
        QTest::mouseClick(m_form->SystemTabSheet->DOCPURegisterCheck, Qt::LeftButton);
        QVERIFY(userReg().find("\"EnableCPU\"=\"0\"") != std::string::npos);
        // A chosen default package in a folder with a blank is shown quoted
        // and stored without the quotes.
        m_prefix->writeFile("drive_c/My Src/Pkg.dpk", "package Pkg;");
        m_dialogs->fileAnswers.push_back(QString::fromStdString(m_prefix->path("drive_c/My Src/Pkg.dpk")));
        m_form->SystemTabSheet->DefPackFilenameEdit->onBrowse();
        QCOMPARE(m_form->SystemTabSheet->DefPackFilenameEdit->text(), QStringLiteral("\"C:\\My Src\\Pkg.dpk\""));
        QVERIFY(userReg().find("\"AddToPackageName\"=\"C:\\\\My Src\\\\Pkg.dpk\"") != std::string::npos);
        QVERIFY(m_dialogs->errors.isEmpty());
    }

    void refusedWriteIsReportedAndLosesNothing()
    {
        writeIdeSettings();
        start();
        const std::string before = userReg();
        {
            test::ServerLock server(m_prefix->prefix(), false, false);
            QVERIFY(server.held());
            QTest::keyClicks(m_form->SystemTabSheet->LibPathEdit, "x");
        }
        QCOMPARE(m_dialogs->errors, QStringList{"Failed to set data for 'SearchPath'"});
        QCOMPARE(m_form->SystemTabSheet->LibPathEdit->text(), QStringLiteral("C:\\Libx"));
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
        QCOMPARE(m_form->SystemTabSheet->KnownPackListView->topLevelItemCount(), 0);
        QTest::keyClicks(m_form->SystemTabSheet->LibPathEdit, "x");
        QCOMPARE(m_dialogs->errors.size(), 2);
        QCOMPARE(m_dialogs->errors.last(), QStringLiteral("Failed to set data for 'SearchPath'"));
        QCOMPARE(m_form->SystemTabSheet->LibPathEdit->text(), QStringLiteral("x"));
    }

    void badOptionEndsTheFillWithMessage()
    {
        m_prefix->writeUserReg(
            delphiKey("Compiling", {"\"ShowPackageDetails\"=\" 2\"", "\"WarnOnPackageRebuild\"=\"2 \""}) +
            delphiKey("Library", {"\"SearchPath\"=\"C:\\\\Lib\""}));
        start();
        QCOMPARE(m_dialogs->errors, QStringList{"'2 ' is not a valid integer value."});
        QCOMPARE(m_form->SystemTabSheet->LibPathEdit->text(), QStringLiteral("C:\\Lib"));
        QVERIFY(!m_form->SystemTabSheet->POShowDetailsCheck->isChecked());
    }
};

QTEST_MAIN(TestSystemPage)
#include "tst_systempage.moc"
