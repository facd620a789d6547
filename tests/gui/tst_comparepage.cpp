// The Compare page driven through its widgets on the offscreen platform,
// over the two builds of support/PackageBuilds.h: the other build chosen
// with "..." or typed, the three export lists with their counts, the roles
// swapped, a double click that asks for the loaded package's export, and a
// file that is no package.

#include "gui/PackageSession.h"
#include "gui/pages/ComparePage.h"
#include "support/PackageBuilds.h"
#include "support/ScriptedDialogs.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace quillon;
using namespace quillon::gui;
using namespace quillon::test;

namespace {

// Looks through the whole widget tree under w, by type and object name together. A miss ends in
// qFatal, which aborts the entire run instead of failing one test, so callers can use the result
// without a null check.
template <class T>
T* named(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QLatin1String(name));
    if (!c)
        qFatal("no control named %s", name);
    return c;
}

// "first | second" of each row.
QStringList rows(const QTreeWidget* list)
{
    // Top-level rows in display order, so a comparison with an expected list also checks the
    // sorting. An empty second column leaves a trailing "first | ".
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0) + " | " + list->topLevelItem(i)->text(1);
    return out;
}

// Expected at the end of the summary in both directions, since each direction has removed and
// changed exports.
const QString kVerdictBroken = "Packages built against the old build will not load with the new one.";

} // namespace

// The two builds are written once and shared by all tests, while session, dialogs and page are
// made anew for each test function and data row. No loaded package, role or recorded error carries
// over from one to the next.
class TestComparePage : public QObject {
    Q_OBJECT

private:
    // Deletes the directory with both builds when the test object goes, so the paths in m_old and
    // m_new hold for all tests.
    QTemporaryDir m_dir;
    QString m_old;
    QString m_new;
    // Declared before the page that is built on it: members are destroyed in reverse order, so the
    // page goes first even if cleanup() did not run.
    std::unique_ptr<PackageSession> m_session;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<ComparePage> m_page;

    QWidget* w() const { return m_page.get(); }
    QTreeWidget* list(const char* name) const { return named<QTreeWidget>(w(), name); }
    QString text(const char* label) const { return named<QLabel>(w(), label)->text(); }
    void click(const char* button) { QTest::mouseClick(named<QPushButton>(w(), button), Qt::LeftButton); }
    // The row must exist, as topLevelItem() gives null for an index out of range.
    void doubleClick(QTreeWidget* view, int row)
    {
        // visualItemRect() is in viewport coordinates, which is why the events go to the viewport
        // and not to the view.
        const QRect rect = view->visualItemRect(view->topLevelItem(row));
        // The plain click comes first, as with a real mouse: an item view takes a double click
        // only on the item that was pressed before.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        writeTwoBuilds(m_dir.path().toStdString());
        m_old = m_dir.filePath("old/Comp70.bpl");
        m_new = m_dir.filePath("new/Comp70.bpl");
    }
    void init()
    {
        m_session = std::make_unique<PackageSession>();
        m_dialogs = std::make_unique<ScriptedDialogs>();
        m_page = std::make_unique<ComparePage>(*m_session, *m_dialogs, nullptr);
        m_page->resize(700, 600);
        m_page->show();
        // Mouse events are aimed at positions, so the window has to be shown and laid out before a
        // test clicks.
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    }
    void cleanup()
    {
        // Reverse order of init(): the page was constructed with references to the other two and
        // has to go before them.
        m_page.reset();
        m_dialogs.reset();
        m_session.reset();
    }

    void controlsBeforeAnyComparison()
    {
        QCOMPARE(m_page->objectName(), QStringLiteral("CompareTabSheet"));
        // The results are dropped on purpose; the lookup itself is the check, because named()
        // aborts on a missing control.
        for (const char* name : {"OtherFileBtn", "CompareBtn", "SwapBtn"})
            named<QPushButton>(w(), name);
        named<QLineEdit>(w(), "OtherFileEdit");
        for (const char* name : {"LoadedRoleLabel", "LoadedFileLabel", "OtherRoleLabel", "SummaryLabel", "RemovedLabel",
                                 "AddedLabel", "ChangedLabel"})
            named<QLabel>(w(), name);
        QCOMPARE(text("LoadedFileLabel"), QStringLiteral("No package loaded."));
        QCOMPARE(list("RemovedList")->topLevelItemCount(), 0);
        // Nothing loaded: Compare says so in one line.
        click("CompareBtn");
        QCOMPARE(m_dialogs->errors, QStringList{"No package is loaded to compare."});
    }

    // The loaded package is OLD; "..." picks NEW and compares at once.
    void comparesWithTheChosenBuild()
    {
        QVERIFY(m_session->load(m_old.toStdString()));
        QCOMPARE(text("LoadedRoleLabel"), QStringLiteral("Old (loaded):"));
        QCOMPARE(text("LoadedFileLabel"), m_old);
        // Queued before the click, because the dialog is asked for and answered while the click is
        // being handled.
        m_dialogs->fileAnswers.push_back(m_new);
        click("OtherFileBtn");
        QCOMPARE(m_dialogs->fileRequests.size(), size_t(1));
        QCOMPARE(named<QLineEdit>(w(), "OtherFileEdit")->text(), m_new);
        QCOMPARE(rows(list("RemovedList")), QStringList{"@Compunit@Helper$qqrv | __fastcall Compunit::Helper()"});
        // PlainNew has no readable form, so its second column is empty. The parentheses keep the
        // commas in the braces from splitting the macro's arguments.
        QCOMPARE(rows(list("AddedList")),
                 (QStringList{"@Compextra@Fresh$qqrv | __fastcall Compextra::Fresh()", "PlainNew | "}));
        // Unlike the other two lists, a changed row shows readable signatures in both columns, the
        // old one first.
        QCOMPARE(rows(list("ChangedList")), QStringList{"__fastcall Compunit::TWidget::Resize(int, int) | "
                                                        "__fastcall Compunit::TWidget::Resize(int, int, int)"});
        QCOMPARE(text("RemovedLabel"), QStringLiteral("Removed exports (1):"));
        QCOMPARE(text("AddedLabel"), QStringLiteral("Added exports (2):"));
        QCOMPARE(text("ChangedLabel"), QStringLiteral("Changed exports (1):"));
        // The noun follows the first number of its pair: "1 export removed, 2 added" here, "2
        // exports removed, 1 added" after the swap.
        QCOMPARE(text("SummaryLabel"), "1 export removed, 2 added, 1 changed; 1 unit added, 0 removed; 1 fact "
                                       "changed. " +
                                           kVerdictBroken);
        QVERIFY(named<QLabel>(w(), "SummaryLabel")->toolTip().contains("Units added: CompExtra"));
        QVERIFY(m_dialogs->errors.isEmpty());

        // Swapped: the loaded package is NEW, the lists turn round.
        click("SwapBtn");
        // The session still holds the file m_old; only its role changes. Removed and added
        // therefore trade contents, 1 and 2 becoming 2 and 1.
        QCOMPARE(text("LoadedRoleLabel"), QStringLiteral("New (loaded):"));
        QCOMPARE(text("OtherRoleLabel"), QStringLiteral("Old:"));
        QCOMPARE(rows(list("RemovedList")),
                 (QStringList{"@Compextra@Fresh$qqrv | __fastcall Compextra::Fresh()", "PlainNew | "}));
        QCOMPARE(rows(list("AddedList")), QStringList{"@Compunit@Helper$qqrv | __fastcall Compunit::Helper()"});
        QCOMPARE(text("SummaryLabel"), "2 exports removed, 1 added, 1 changed; 0 units added, 1 removed; 1 fact "
                                       "changed. " +
                                           kVerdictBroken);

        // A new load empties the lists; the file box keeps the other build.
        QVERIFY(m_session->load(m_new.toStdString()));
        QCOMPARE(list("ChangedList")->topLevelItemCount(), 0);
        QCOMPARE(named<QLineEdit>(w(), "OtherFileEdit")->text(), m_new);
    }

    // A double click asks for the export only when the loaded package has it.
    void doubleClickShowsTheLoadedPackagesExport_data()
    {
        // Each row gives the role of the loaded package, the list to double click and the raw
        // names expected from the signal.
        QTest::addColumn<bool>("swapped");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("requested");
        QTest::newRow("removed, loaded is old") << false << "RemovedList" << QStringList{"@Compunit@Helper$qqrv"};
        // AddedList does have a row 0 here, so the empty list means the page stays silent, not
        // that there was nothing to hit.
        QTest::newRow("added, loaded is old: the other's") << false << "AddedList" << QStringList{};
        QTest::newRow("changed, loaded is old")
            << false << "ChangedList" << QStringList{"@Compunit@TWidget@Resize$qqrii"};
        // The same changed row stands for two raw names, "$qqrii" in the old build and "$qqriii"
        // in the new; the loaded side decides which is asked for.
        QTest::newRow("changed, loaded is new")
            << true << "ChangedList" << QStringList{"@Compunit@TWidget@Resize$qqriii"};
        QTest::newRow("added, loaded is new") << true << "AddedList" << QStringList{"@Compextra@Fresh$qqrv"};
    }
    void doubleClickShowsTheLoadedPackagesExport()
    {
        QFETCH(bool, swapped);
        QFETCH(QString, list);
        QFETCH(QStringList, requested);
        QVERIFY(m_session->load((swapped ? m_new : m_old).toStdString()));
        // Turned before any comparison exists, so the one started below already runs with the
        // loaded package as the new build.
        if (swapped)
            click("SwapBtn");
        auto* edit = named<QLineEdit>(w(), "OtherFileEdit");
        edit->setText(swapped ? m_old : m_new);
        // Return in the file box starts the comparison just as the button does; without it the
        // lists would have no row to click.
        QTest::keyClick(edit, Qt::Key_Return);
        // Attached only after the comparison, so it records nothing but what the clicks on the row
        // cause.
        QSignalSpy spy(m_page.get(), &ComparePage::exportRequested);
        // The fetched QString named list hides the member function, hence this->.
        doubleClick(this->list(qPrintable(list)), 0);
        QStringList got;
        for (const QList<QVariant>& args : spy)
            got << args.at(0).toString();
        // Comparing the whole list also catches a second emission, for instance one from the plain
        // click before the double click.
        QCOMPARE(got, requested);
    }

    // Swapping the roles compares again with the build the comparison read:
    // the file is not read again (here it is gone meanwhile), nothing fails.
    void swapKeepsTheBuildRead()
    {
        // A private copy, so that removing it leaves the shared builds intact for the other tests.
        QTemporaryDir dir;
        const QString other = dir.filePath("Comp70.bpl");
        QVERIFY(QFile::copy(m_new, other));
        QVERIFY(m_session->load(m_old.toStdString()));
        named<QLineEdit>(w(), "OtherFileEdit")->setText(other);
        click("CompareBtn");
        QCOMPARE(list("RemovedList")->topLevelItemCount(), 1);
        QVERIFY(QFile::remove(other));
        click("SwapBtn");
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join('|')));
        QCOMPARE(rows(list("AddedList")), QStringList{"@Compunit@Helper$qqrv | __fastcall Compunit::Helper()"});
        // The new build's two extra exports, Fresh and PlainNew, now count as removed.
        QCOMPARE(list("RemovedList")->topLevelItemCount(), 2);
        // Compare itself reads the file anew: now it is gone.
        click("CompareBtn");
        // The list was empty after the swap, so this one error belongs to the second Compare. The
        // failure also drops the earlier comparison instead of leaving it in place.
        QCOMPARE(m_dialogs->errors.size(), 1);
        QVERIFY(m_page->comparison() == nullptr);
    }

    // A file that is no package: one error line, nothing listed.
    void otherFileIsNoPackage()
    {
        QVERIFY(m_session->load(m_old.toStdString()));
        auto* edit = named<QLineEdit>(w(), "OtherFileEdit");
        edit->setText(m_dir.filePath("none.bpl"));
        click("CompareBtn");
        QCOMPARE(m_dialogs->errors.size(), 1);
        // Only the start of the message is fixed; the full text is printed if the check fails.
        QVERIFY2(m_dialogs->errors[0].startsWith("Can't load package"), qPrintable(m_dialogs->errors[0]));
        QCOMPARE(list("RemovedList")->topLevelItemCount(), 0);
        QCOMPARE(text("SummaryLabel"), QStringLiteral("The other package cannot be read."));
        QVERIFY(m_page->comparison() == nullptr);
    }
};

// Supplies main() with the application object and runs the private slots. The moc output is
// included below because the Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(TestComparePage)
#include "tst_comparepage.moc"
