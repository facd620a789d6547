// The package source commands of the General Info page, driven through the
// buttons with answered dialogs.

#include "gui/Dialogs.h"
#include "gui/MainWindow.h"
#include "gui/pages/AboutPage.h"
#include "gui/pages/ClassesPage.h"
#include "gui/pages/ExportPage.h"
#include "gui/pages/GeneralInfoPage.h"
#include "gui/pages/SmartFindPage.h"
#include "gui/pages/SystemPage.h"
#include "platform/DesktopLauncher.h"
#include "support/ScriptedDialogs.h"
#include "support/TestFiles.h"
#include "support/WindowPages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace quillon;
using namespace quillon::gui;
using namespace quillon::test;

namespace {

using test::readAll;
using test::writeAll;

const QString kFixtures = QStringLiteral(QUILLON_FIXTURES_DIR);

// Splits at the line feed only, so a line keeps its carriage return and a comparison also notices
// a wrong line end: "a\r\nb\r\n" gives "a\r" and "b\r".
QList<QByteArray> crlfLines(const QByteArray& bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    // Text that ends in a line feed splits into one empty piece too many, which is not a line of
    // its own.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

// The tests get a new window and new scripted dialogs from init, but share m_dir for the whole
// run. A file written by one test is therefore still there for the next ones, so a new test should
// save under a name of its own, and none may leave an OrdBase.dpk there:
// viewAsksToLocateMissingSource needs it to be missing.
class TestSourceCommands : public QObject {
    Q_OBJECT

private:
    std::shared_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<MainWindow> m_form;
    QTemporaryDir m_dir;
    // Arguments of the program starts since init, filled by the starter that initTestCase
    // installs. An empty list means that nothing was opened.
    QStringList m_opened;
    QString m_startFolder;

    // Enters the name as a user does, by text and the Return key, and fails when loading has put
    // up an error box.
    void load(const QString& file)
    {
        pageOf<GeneralInfoPage>(*m_form)->FileNameEdit->setText(file);
        QTest::keyClick(pageOf<GeneralInfoPage>(*m_form)->FileNameEdit, Qt::Key_Return);
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join('|')));
    }

private slots:
    void initTestCase()
    {
        m_startFolder = QDir::currentPath();
        // The starter stays for the whole run. It notes the arguments, starts nothing and answers
        // true, so the command takes the start as successful.
        setProcessStarter([this](const QString&, const QStringList& args, const QString&) {
            m_opened << args;
            return true;
        });
    }
    void init()
    {
        // Saving through the dialog and viewAsksToLocateMissingSource both move the current
        // folder, which "View" uses to find a source by its bare name.
        QDir::setCurrent(m_startFolder);
        m_opened.clear();
        m_dialogs = std::make_shared<ScriptedDialogs>();
        m_form = std::make_unique<MainWindow>(m_dialogs);
    }
    void cleanup() { m_form.reset(); }

    void extractFromDplWritesTheSourceAfterOneListing()
    {
        load(kFixtures + "/DemoPkg.dpl");
        // Loading leaves the listing undone. The click below has to do it before it can write the
        // source, which is why the same question is answered with no afterwards.
        QVERIFY(m_form->session().listingPending());
        const QString target = m_dir.filePath("DemoPkg.dpk");
        // The answer must be queued before the click, as the dialog is asked for while the click
        // is handled.
        m_dialogs->fileAnswers.push_back(target);
        QTest::mouseClick(pageOf<GeneralInfoPage>(*m_form)->DPKFromDPLBtn, Qt::LeftButton);
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join('|')));
        QCOMPARE(m_dialogs->fileRequests.at(0).fileName, QStringLiteral("DemoPkg.DPK"));
        QCOMPARE(m_dialogs->fileRequests.at(0).title, QStringLiteral("Save Package Source File..."));
        QVERIFY(!m_form->session().listingPending());
        // Everything below the header's date and time is the worked example,
        // but for the run-only flag that this fixture has as well.
        const QList<QByteArray> got = crlfLines(readAll(target));
        QList<QByteArray> want = crlfLines(readAll(kFixtures + "/dpk/DemoPkg-dpl.dpk.golden"));
        // The golden file lacks this flag, so its line is put in right behind the design-only one.
        // If that line were not found, indexOf would give -1 and the flag would land at index 0.
        want.insert(want.indexOf("{$DESIGNONLY}\r") + 1, "{$RUNONLY}\r");
        QCOMPARE(got.size(), want.size());
        QCOMPARE(got.mid(6), want.mid(6));
        QVERIFY(got[3].startsWith("// Source File : ") && got[3].endsWith("DemoPkg.dpl\r"));
        // The dialog left the current folder at the file's folder: "View" finds it.
        QTest::mouseClick(pageOf<GeneralInfoPage>(*m_form)->DPKViewBtn, Qt::LeftButton);
        QCOMPARE(m_opened.size(), 1);
        // The canonical form makes a bare or relative name equal to the full path of the same
        // file.
        QCOMPARE(QFileInfo(m_opened[0]).canonicalFilePath(), QFileInfo(target).canonicalFilePath());
    }

    // Packages of Delphi 2009 on keep every character of their description:
    // the box shows it, and the UTF-8 package source holds it as UTF-8.
    void extractFromDplKeepsTheWholeDescription_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("description");
        QTest::newRow("Windows-1252 characters") << "DemoNet160.bpl" << QStringLiteral("Demo Net – Größe");
        // Cyrillic letters and the omega have no place in Windows-1252, so this row fails if the
        // text passes through that code page anywhere, while the row above would survive it.
        QTest::newRow("characters outside it") << "DemoUi290.bpl" << QStringLiteral("Demo UI Controls – Пульт Ω");
    }
    void extractFromDplKeepsTheWholeDescription()
    {
        QFETCH(QString, file);
        QFETCH(QString, description);
        load(kFixtures + "/" + file);
        QCOMPARE(pageOf<GeneralInfoPage>(*m_form)->DescriptionEdit->text(), description);
        const QString target = m_dir.filePath(QFileInfo(file).completeBaseName() + ".dpk");
        m_dialogs->fileAnswers.push_back(target);
        QTest::mouseClick(pageOf<GeneralInfoPage>(*m_form)->DPKFromDPLBtn, Qt::LeftButton);
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join('|')));
        const QByteArray text = readAll(target);
        // These three bytes are the UTF-8 byte order mark.
        QVERIFY(text.startsWith("\xEF\xBB\xBF"));
        // The whole line has to match, including the carriage return that crlfLines leaves on it.
        QVERIFY2(crlfLines(text).contains("{$DESCRIPTION '" + description.toUtf8() + "' }\r"), text.constData());
    }

    void existingFileIsReplacedOnlyAfterConfirmation()
    {
        load(kFixtures + "/DemoPkg.dpl");
        const QString target = m_dir.filePath("Old.dpk");
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old text");
        f.close();
        // Declined: back to the dialog, which is cancelled.
        m_dialogs->fileAnswers = {target, std::nullopt};
        m_dialogs->confirmAnswers = {false};
        QTest::mouseClick(pageOf<GeneralInfoPage>(*m_form)->DPKFromDPLBtn, Qt::LeftButton);
        QCOMPARE(readAll(target), QByteArray("old text"));
        // One question for two dialogs: the cancelled second one gave no name to ask about.
        QCOMPARE(m_dialogs->confirmTexts.size(), 1);
        // Confirmed: the new text replaces the old completely.
        m_dialogs->fileAnswers = {target};
        m_dialogs->confirmAnswers = {true};
        QTest::mouseClick(pageOf<GeneralInfoPage>(*m_form)->DPKFromDPLBtn, Qt::LeftButton);
        QVERIFY(readAll(target).startsWith("// Rebuilt by Quillon"));
        QVERIFY(readAll(target).endsWith("end.\r\n"));
    }

    void extractFromDcpWorksWithoutPackage()
    {
        const QString target = m_dir.filePath("FromDcp.dpk");
        // Two dialogs follow one click, and the answers are used in this order: the compiled
        // package to read, then the source to save.
        m_dialogs->fileAnswers = {kFixtures + "/dpk/DemoPkg.dcp", target};
        QTest::mouseClick(pageOf<GeneralInfoPage>(*m_form)->DPKFromDCPBtn, Qt::LeftButton);
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join('|')));
        // With no package loaded there is no name to suggest, only the extension. The second
        // dialog takes its name from the file chosen in the first.
        QCOMPARE(m_dialogs->fileRequests.at(0).fileName, QStringLiteral(".DCP"));
        QCOMPARE(m_dialogs->fileRequests.at(1).fileName, QStringLiteral("DemoPkg.DPK"));
        const QList<QByteArray> got = crlfLines(readAll(target));
        const QList<QByteArray> want = crlfLines(readAll(kFixtures + "/dpk/DemoPkg-dcp.dpk.golden"));
        QCOMPARE(got.size(), want.size());
        // The package line, index 7, is left out because it follows the name the source is saved
        // as, FromDcp, and is checked below.
        QCOMPARE(got.mid(8), want.mid(8));
        QCOMPARE(got[7], QByteArray("package FromDcp;\r"));
    }

    // A compiled package of Delphi 2007 on names its package itself: the
    // package line is its name, whatever the source is saved as.
    void extractFromExtendedDcp()
    {
        const QString target = m_dir.filePath("Saved.dpk");
        m_dialogs->fileAnswers = {kFixtures + "/dpk/AcmeCtl.dcp", target};
        QTest::mouseClick(pageOf<GeneralInfoPage>(*m_form)->DPKFromDCPBtn, Qt::LeftButton);
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join('|')));
        QCOMPARE(m_dialogs->fileRequests.at(1).fileName, QStringLiteral("AcmeCtl.DPK"));
        const QList<QByteArray> got = crlfLines(readAll(target));
        const QList<QByteArray> want = crlfLines(readAll(kFixtures + "/dpk/AcmeCtl-dcp.body.golden"));
        // This golden file holds no header: its first line is the package line, which stands at
        // index 7 of the written source.
        QCOMPARE(got.mid(7), want);
    }

    // A file that is no compiled package: the message names it and the
    // reason, and nothing is saved.
    void extractFromNoCompiledPackageSavesNothing()
    {
        const QString dcp = m_dir.filePath("Notes.dcp");
        writeAll(dcp, "Requires vcl30;\r\n");
        const QString target = m_dir.filePath("Notes.dpk");
        // The target is queued so that a save would have somewhere to go. Its absence at the end
        // then shows that none took place.
        m_dialogs->fileAnswers = {dcp, target};
        QTest::mouseClick(pageOf<GeneralInfoPage>(*m_form)->DPKFromDCPBtn, Qt::LeftButton);
        // The 17 bytes are the whole text written above: 15 characters, a carriage return and a
        // line feed.
        QCOMPARE(m_dialogs->errors, QStringList{"Notes.dcp is not a compiled package that Quillon can read (the file "
                                                "ends inside the header, after 17 bytes)"});
        QVERIFY(!QFileInfo::exists(target));
    }

    void failedWriteShowsMessageAndKeepsNothing()
    {
        load(kFixtures + "/DemoPkg.dpl");
        // A folder of that name cannot be replaced by the file.
        const QString target = m_dir.filePath("Folder.dpk");
        QVERIFY(QDir().mkpath(target));
        m_dialogs->fileAnswers = {target};
        m_dialogs->confirmAnswers = {true};
        QTest::mouseClick(pageOf<GeneralInfoPage>(*m_form)->DPKFromDPLBtn, Qt::LeftButton);
        // The full stop comes from the command, as the error of writeFileReplacing ends with the
        // path.
        QCOMPARE(m_dialogs->errors, QStringList{"Cannot create file " + target + "."});
        QVERIFY(QFileInfo(target).isDir());
    }

    void viewAsksToLocateMissingSource()
    {
        load(kFixtures + "/OrdBase.dpl");
        // "View" looks for OrdBase.dpk in the current folder, and m_dir holds none.
        QDir::setCurrent(m_dir.path());
        m_dialogs->confirmAnswers = {false};
        QTest::mouseClick(pageOf<GeneralInfoPage>(*m_form)->DPKViewBtn, Qt::LeftButton);
        QCOMPARE(m_dialogs->confirmTexts, QStringList{"File OrdBase.dpk not found. Would you locate it?"});
        QVERIFY(m_opened.isEmpty());
        const QString chosen = kFixtures + "/dpk/DemoPkg-dpl.dpk.golden";
        m_dialogs->confirmAnswers = {true};
        m_dialogs->fileAnswers = {chosen};
        QTest::mouseClick(pageOf<GeneralInfoPage>(*m_form)->DPKViewBtn, Qt::LeftButton);
        // One entry after two clicks: the declined question opened nothing, and the located file
        // is opened whatever its extension.
        QCOMPARE(m_opened, QStringList{chosen});
    }
};

// The window needs a QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TestSourceCommands)
#include "tst_sourcecommands.moc"
