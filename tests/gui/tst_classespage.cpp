// The Export and Classes pages: the listing pass and the class browser,
// driven through the window's widgets.

#include "gui/Dialogs.h"
#include "gui/MainWindow.h"
#include "gui/PanelStatusBar.h"
#include "gui/ProgressDialog.h"
#include "gui/ProgressMeter.h"
#include "gui/SortedListBox.h"
#include "gui/pages/AboutPage.h"
#include "gui/pages/ClassesPage.h"
#include "gui/pages/ExportPage.h"
#include "gui/pages/GeneralInfoPage.h"
#include "gui/pages/SmartFindPage.h"
#include "gui/pages/SystemPage.h"
#include "support/ClassFamilyFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowPages.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

using namespace quillon::gui;
using namespace quillon::test;

// The test columns of showsClassDeclarations carry a FamilyStyle, and QTest stores each cell as a
// QVariant, so the type has to be known to the meta-type system. The macro specialises a template
// of Qt's own, so it must stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(FamilyStyle)

namespace {

// A folder without a slash at its end; the callers put the "/" in front of the file name.
const QString kFixtures = QStringLiteral(QUILLON_FIXTURES_DIR);

// Row texts from top to bottom, so a comparison with the result checks the order of a list as well
// as its entries. An empty list gives an empty QStringList.
QStringList items(QListWidget* l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out << l->item(i)->text();
    return out;
}

// Display texts of one model column, with entry k taken from model row k. browsesMangledNames
// relies on this when it turns an index found here back into a row of the view.
QStringList column(QAbstractItemModel* m, int c)
{
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, c).data().toString();
    return out;
}

} // namespace

// Each test starts from a window with nothing loaded, puts a package in through load() and then
// changes the page, since the page change is what fills the lists. Most steps go through key and
// mouse events on the widgets; where a test uses setCurrentRow() instead, the row is selected
// without a click.
class TestClassesPage : public QObject {
    Q_OBJECT

private:
    // Held by the test as well as handed to the window, so that load() can look at the errors
    // shown after the window has handled a file.
    std::shared_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<MainWindow> m_form;

    // Loads a package by way of the file name field: the path is put in whole and Return starts
    // the load. A failed QVERIFY2 returns from this helper only; the calling test is marked as
    // failed but runs on with whatever the window then holds.
    void load(const QString& file)
    {
        pageOf<GeneralInfoPage>(*m_form)->FileNameEdit->setText(file);
        QTest::keyClick(pageOf<GeneralInfoPage>(*m_form)->FileNameEdit, Qt::Key_Return);
        // The list is not emptied between loads of one test, so an error from an earlier load
        // would show up here too.
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join('|')));
    }
    // A page change as the user makes it (the tab bar raises the event).
    void showPage(QWidget* page) { pageControlOf(*m_form)->setCurrentWidget(page); }
    // The window on screen and active, so that focus and clicks reach the
    // lists as they reach them for a user, on the listed Classes page.
    void showClassesPage(const QString& file = QStringLiteral("DemoPkg.dpl"))
    {
        // The load has to come before the page change: it leaves the listing pending, and the
        // change to the Classes page runs it. With the two swapped, the unit list would still be
        // empty when a test clicks into it.
        load(kFixtures + '/' + file);
        m_form->show();
        showPage(pageOf<ClassesPage>(*m_form));
        QApplication::setActiveWindow(m_form.get());
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }
    // The click goes to the viewport, because that is the widget which takes an item view's mouse
    // events and visualItemRect() is given in its coordinates. The row must exist and be scrolled
    // into view, or the click lands elsewhere.
    static void clickRow(QListWidget* list, int row)
    {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    }
    // What the Classes page shows: the class and member lists, the memo and
    // the panels.
    QStringList pageState() const
    {
        // One flat list, so a single comparison notices a change in any part. The unit list and
        // its panel 0 are left out; a unit being selected shows in the class list and panel 1.
        return items(pageOf<ClassesPage>(*m_form)->ClassDefListBox) +
               items(pageOf<ClassesPage>(*m_form)->ClassMemberListBox) +
               QStringList{pageOf<ClassesPage>(*m_form)->MethodMemo->toPlainText(),
                           pageOf<ClassesPage>(*m_form)->ClassStatusBar->panelText(1),
                           pageOf<ClassesPage>(*m_form)->ClassStatusBar->panelText(2)};
    }

private slots:
    // QTest calls this before each test function and again before each data row. The new dialogs
    // object starts with no errors, and it has to exist before the window that receives it.
    void init()
    {
        m_dialogs = std::make_shared<ScriptedDialogs>();
        m_form = std::make_unique<MainWindow>(m_dialogs);
    }
    // Also runs after a failed test, so no window stays on screen to take the focus from the next
    // one. The dialogs object stays until init() replaces it.
    void cleanup() { m_form.reset(); }

    void firstPageChangeRunsTheListing()
    {
        load(kFixtures + "/DemoPkg.dpl");
        QAbstractItemModel* model = pageOf<ExportPage>(*m_form)->ExpFuncView->model();
        // Loading alone lists nothing; the rows must come from the page change that follows.
        QCOMPARE(model->rowCount(), 0);
        showPage(pageOf<ExportPage>(*m_form));
        // Checked straight after the page change, with no waiting: the whole pass must be done by
        // the time setCurrentWidget() returns.
        QVERIFY(!m_form->session().listingPending());
        QVERIFY(!listingMeterOf(*m_form)->isVisible());
        QCOMPARE(model->rowCount(), 14);
        // Row 12 holds ordinal 2, so before any header click the rows are not in ordinal order.
        // Addresses on this page are relative to the base and padded to eight digits, unlike the
        // short form ("$100E") in the member blocks of the Classes page.
        QCOMPARE(model->index(12, 0).data().toString(), QStringLiteral("$0000100D"));
        QCOMPARE(model->index(12, 1).data().toString(), QStringLiteral("2"));
        QCOMPARE(model->index(12, 2).data().toString(), QStringLiteral("Finalize"));
        QCOMPARE(pageOf<ExportPage>(*m_form)->ExpFuncStatusBar->panelText(0), QStringLiteral("BaseAddress :$51F00000"));
        QCOMPARE(pageOf<ExportPage>(*m_form)->ExpFuncStatusBar->panelText(1), QStringLiteral("ImageBase :$51F00000"));
        QCOMPARE(pageOf<ExportPage>(*m_form)->ExpFuncStatusBar->panelText(2), QStringLiteral("Exported Functions: 14"));
        // The meter keeps its final value after its window is hidden, which is how the test can
        // tell that the pass ran to the end.
        QCOMPARE(listingMeterOf(*m_form)->ExpFuncMeter->Percent(), 100);
        // The unit list of the Classes page came with the same pass.
        QCOMPARE(items(pageOf<ClassesPage>(*m_form)->ClassUnitListBox), (QStringList{"DemoEdit", "DemoReg"}));
        QCOMPARE(pageOf<ClassesPage>(*m_form)->ClassStatusBar->panelText(0), QStringLiteral("Units: 2"));
        // A dash means that nothing has been selected to count yet, as opposed to a count of zero.
        QCOMPARE(pageOf<ClassesPage>(*m_form)->ClassStatusBar->panelText(1), QStringLiteral("Classes: -"));
        QCOMPARE(pageOf<ClassesPage>(*m_form)->ClassStatusBar->panelText(2), QStringLiteral("Member Functions: -"));
    }

    void listingRunsOncePerLoad()
    {
        load(kFixtures + "/DemoPkg.dpl");
        showPage(pageOf<ExportPage>(*m_form));
        // Selecting a unit puts one class in the list. That entry serves as a mark: it survives
        // the next page change only if the listing does not run again.
        pageOf<ClassesPage>(*m_form)->ClassUnitListBox->setCurrentRow(0);
        QCOMPARE(pageOf<ClassesPage>(*m_form)->ClassDefListBox->count(), 1);
        showPage(pageOf<ClassesPage>(*m_form));
        // A second pass would have emptied the class list.
        QCOMPARE(pageOf<ClassesPage>(*m_form)->ClassDefListBox->count(), 1);
        // A new load empties everything; the next page change lists again.
        showPage(pageOf<GeneralInfoPage>(*m_form));
        load(kFixtures + "/OrdBase.dpl");
        // The new load only marks the listing as due. The three counts below are zero because the
        // old package's rows are dropped at once, not when the new ones arrive.
        QVERIFY(m_form->session().listingPending());
        QCOMPARE(pageOf<ClassesPage>(*m_form)->ClassDefListBox->count(), 0);
        QCOMPARE(pageOf<ClassesPage>(*m_form)->ClassUnitListBox->count(), 0);
        QCOMPARE(pageOf<ExportPage>(*m_form)->ExpFuncView->model()->rowCount(), 0);
        // This time the Classes page triggers the pass, yet the Export page's model is filled as
        // well: either page starts the one pass that serves both.
        showPage(pageOf<ClassesPage>(*m_form));
        QVERIFY(!m_form->session().listingPending());
        QVERIFY(pageOf<ExportPage>(*m_form)->ExpFuncView->model()->rowCount() > 0);
        QVERIFY(column(pageOf<ExportPage>(*m_form)->ExpFuncView->model(), 2).contains("OrdBase.Fifth@qqrv"));
    }

    void browsesUnitsClassesAndMembers()
    {
        load(kFixtures + "/DemoPkg.dpl");
        showPage(pageOf<ClassesPage>(*m_form));
        pageOf<ClassesPage>(*m_form)->ClassUnitListBox->setCurrentRow(0); // DemoEdit
        QCOMPARE(items(pageOf<ClassesPage>(*m_form)->ClassDefListBox), QStringList{"TDemoEdit"});
        QCOMPARE(pageOf<ClassesPage>(*m_form)->ClassStatusBar->panelText(1), QStringLiteral("Classes: 1"));
        pageOf<ClassesPage>(*m_form)->ClassDefListBox->setCurrentRow(0);
        QCOMPARE(items(pageOf<ClassesPage>(*m_form)->ClassMemberListBox),
                 (QStringList{"Create()", "Destroy()", "SetText()", "Text.Get()"}));
        QCOMPARE(pageOf<ClassesPage>(*m_form)->ClassStatusBar->panelText(2), QStringLiteral("Member Functions: 4"));
        QCOMPARE(pageOf<ClassesPage>(*m_form)->ClassesOpMeter->Percent(), 100);

        // Arrow keys through the members: one block per member passed.
        pageOf<ClassesPage>(*m_form)->ClassMemberListBox->setFocus();
        // Setting the row from code selects it and writes the first block; the arrow key then
        // moves to the second member and writes another. Focus by itself would write nothing.
        pageOf<ClassesPage>(*m_form)->ClassMemberListBox->setCurrentRow(0);
        QTest::keyClick(pageOf<ClassesPage>(*m_form)->ClassMemberListBox, Qt::Key_Down);
        const QStringList lines = pageOf<ClassesPage>(*m_form)->MethodMemo->toPlainText().split('\n');
        // Two blocks of eight lines. Each opens with an empty line, so the first header is at
        // index 1 and the second at 8 + 1 = 9.
        QCOMPARE(lines.size(), 16);
        QCOMPARE(lines.mid(0, 8),
                 (QStringList{"", "*** DemoEdit.TDemoEdit.Create()", "- Exp. Ord. :4", "- Address   :$100E",
                              "- Exp. Name :DemoEdit.TDemoEdit.Create@qqrp18Classes@TComponent",
                              "- Unit      :DemoEdit", "- Class     :TDemoEdit", "- Method    :Create()"}));
        QCOMPARE(lines[9], QStringLiteral("*** DemoEdit.TDemoEdit.Destroy()"));

        // Another unit empties the members and resets their panel.
        pageOf<ClassesPage>(*m_form)->ClassUnitListBox->setCurrentRow(1); // DemoReg
        QCOMPARE(items(pageOf<ClassesPage>(*m_form)->ClassDefListBox), QStringList{"TDemoEditor"});
        QCOMPARE(pageOf<ClassesPage>(*m_form)->ClassMemberListBox->count(), 0);
        QCOMPARE(pageOf<ClassesPage>(*m_form)->ClassStatusBar->panelText(2), QStringLiteral("Member Functions: -"));
        // The memo is a log: only a new load empties it.
        QCOMPARE(pageOf<ClassesPage>(*m_form)->MethodMemo->toPlainText().split('\n').size(), 16);
        // Back to the General page first, so that the load happens as a user would do it; the memo
        // must be empty straight after it, before any page change.
        showPage(pageOf<GeneralInfoPage>(*m_form));
        load(kFixtures + "/DemoPkg.dpl");
        QVERIFY(pageOf<ClassesPage>(*m_form)->MethodMemo->toPlainText().isEmpty());
    }

    void clickOnSelectedMemberAddsAnotherBlock()
    {
        showClassesPage();
        clickRow(pageOf<ClassesPage>(*m_form)->ClassUnitListBox, 0);   // DemoEdit
        clickRow(pageOf<ClassesPage>(*m_form)->ClassDefListBox, 0);    // TDemoEdit
        clickRow(pageOf<ClassesPage>(*m_form)->ClassMemberListBox, 1); // Destroy()
        // The current row does not change with this click, so a handler tied only to row changes
        // would miss it and the memo would stay at eight lines.
        clickRow(pageOf<ClassesPage>(*m_form)->ClassMemberListBox, 1);
        QStringList lines = pageOf<ClassesPage>(*m_form)->MethodMemo->toPlainText().split('\n');
        QCOMPARE(lines.size(), 16);
        QCOMPARE(lines[1], QStringLiteral("*** DemoEdit.TDemoEdit.Destroy()"));
        QCOMPARE(lines.mid(8), lines.mid(0, 8));
        // A double click is two clicks, on a new entry as on the selected one.
        for (int row : {2, 2}) {
            const QPoint at =
                pageOf<ClassesPage>(*m_form)
                    ->ClassMemberListBox->visualItemRect(pageOf<ClassesPage>(*m_form)->ClassMemberListBox->item(row))
                    .center();
            // The first pass of the loop hits an entry that is not selected yet, the second the
            // same entry once it is. Both must write to the memo.
            QTest::mouseDClick(pageOf<ClassesPage>(*m_form)->ClassMemberListBox->viewport(), Qt::LeftButton, {}, at);
        }
        lines = pageOf<ClassesPage>(*m_form)->MethodMemo->toPlainText().split('\n');
        // The two double-click calls bring two more blocks: 16 + 2 * 8 = 32 lines. The fourth
        // block starts at index 24, so its header is at 25.
        QCOMPARE(lines.size(), 32);
        QCOMPARE(lines[25], QStringLiteral("*** DemoEdit.TDemoEdit.SetText()"));
        // A click on the selected class lists its members again, as they were.
        clickRow(pageOf<ClassesPage>(*m_form)->ClassDefListBox, 0);
        QCOMPARE(pageOf<ClassesPage>(*m_form)->ClassMemberListBox->count(), 4);
        // Filling the list anew drops the selection, so the member clicked before is no longer
        // selected and no further block is written for it.
        QCOMPARE(pageOf<ClassesPage>(*m_form)->ClassMemberListBox->selectedItems().size(), 0);
    }

    // Packages of Delphi 4 and later export mangled names: browsed by the
    // unit, class and member they name, a member shown with its parameters
    // and its memo block closed by the declaration. On the Export page the
    // name stays as exported and the declaration is the name's tool tip.
    void browsesMangledNames_data()
    {
        // Columns up to "memo" drive the Classes page. "exportName" and "toolTip" are a separate
        // check on the Export page and may name an export from another unit or class than the one
        // browsed.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("units");
        QTest::addColumn<int>("unitRow");
        QTest::addColumn<QStringList>("classes");
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<int>("memberRow");
        QTest::addColumn<QStringList>("memo");
        QTest::addColumn<QString>("exportName");
        QTest::addColumn<QString>("toolTip");
        // Builds the nine lines expected for one member: the eight of a plain name plus the
        // declaration. The unit is given as the export name spells it ("Democtlbuttons"), which
        // can differ in case from the entry in the unit list ("DemoCtlButtons"). Texts pass
        // through fromUtf8 where they may hold more than ASCII.
        const auto memo = [](const char* unit, const char* cls, const char* member, int ord, const char* address,
                             const char* name, const char* decl) {
            const QString m = QString::fromUtf8(member);
            const QString u = QString::fromUtf8(unit);
            return QStringList{"",
                               "*** " + u + '.' + cls + '.' + m,
                               QStringLiteral("- Exp. Ord. :%1").arg(ord),
                               QStringLiteral("- Address   :") + address,
                               QStringLiteral("- Exp. Name :") + name,
                               "- Unit      :" + u,
                               QStringLiteral("- Class     :") + cls,
                               "- Method    :" + m,
                               QStringLiteral("- Decl.     :") + QString::fromUtf8(decl)};
        };
        // The member clicked is a constructor: the name holds only "$bctr", and the list shows it
        // under the class's own name. Numbers in these names are lengths: 18 covers
        // "Classes@TComponent", and the 49 in the tool tip's name covers the whole template type
        // up to the closing "%", with 22 for "Democtledits@IDemoLink" inside it.
        QTest::newRow("Delphi 7")
            << "DemoCtl70.bpl" << QStringList{"DemoCtlButtons", "DemoCtlEdits", "DemoCtlReg"} << 0
            << QStringList{"TDemoButton"} << QStringList{"SetCount(int)", "TDemoButton(Classes::TComponent*)"} << 1
            << memo("Democtlbuttons", "TDemoButton", "TDemoButton(Classes::TComponent*)", 5, "$100F",
                    "@Democtlbuttons@TDemoButton@$bctr$qqrp18Classes@TComponent",
                    "__fastcall Democtlbuttons::TDemoButton::TDemoButton(Classes::TComponent*)")
            << "@Democtledits@TDemoEdit@SetLink$qqrx49System@%DelphiInterface$22Democtledits@IDemoLink%"
            << "__fastcall Democtledits::TDemoEdit::SetLink(const System::DelphiInterface<Democtledits::IDemoLink>)";
        // The tool tip is asked for a name that stands for type information, not a function, so
        // the text describes the type and has no calling convention.
        QTest::newRow("Delphi 7, a template parameter")
            << "DemoCtl70.bpl" << QStringList{"DemoCtlButtons", "DemoCtlEdits", "DemoCtlReg"} << 1
            << QStringList{"TDemoEdit"}
            << QStringList{"SetLink(const System::DelphiInterface<Democtledits::IDemoLink>)",
                           "SetText(const System::AnsiString)"}
            << 0
            << memo("Democtledits", "TDemoEdit", "SetLink(const System::DelphiInterface<Democtledits::IDemoLink>)", 10,
                    "$1017", "@Democtledits@TDemoEdit@SetLink$qqrx49System@%DelphiInterface$22Democtledits@IDemoLink%",
                    "__fastcall Democtledits::TDemoEdit::SetLink(const "
                    "System::DelphiInterface<Democtledits::IDemoLink>)")
            << "@$xp$26Democtlbuttons@TDemoButton"
            << "type information for Democtlbuttons::TDemoButton";
        // "Initialize" is a plain name with nothing to decode, so no tool tip may appear; the
        // empty string stands for that.
        QTest::newRow("Delphi 7 runtime-style")
            << "DemoBase70.bpl" << QStringList{"DemoBaseUtils"} << 0 << QStringList{"TDemoList"}
            << QStringList{"Add(void*)", "Clear()", "TDemoList()"} << 0
            << memo("Demobaseutils", "TDemoList", "Add(void*)", 6, "$1011", "@Demobaseutils@TDemoList@Add$qqrpv",
                    "__fastcall Demobaseutils::TDemoList::Add(void*)")
            << "Initialize"
            << "";
        // The unit itself takes several "@" parts here: "@Demo@Net@Sockets" has to become one
        // unit, with TDemoSocket as the class behind it. ResolveHost belongs to no class and still
        // gets a declaration, though it is not among the members.
        QTest::newRow("XE2, dotted and UTF-8 units")
            << "DemoNet160.bpl" << QStringList{QStringLiteral("Demo.Net.Gr\u00F6\u00DFe"), "Demo.Net.Sockets"} << 1
            << QStringList{"TDemoSocket"}
            << QStringList{"Connect(const System::UnicodeString)", "Disconnect()", "Send(void*, int)"} << 2
            << memo("Demo.Net.Sockets", "TDemoSocket", "Send(void*, int)", 7, "$1013",
                    "@Demo@Net@Sockets@TDemoSocket@Send$qqrpvi",
                    "__fastcall Demo::Net::Sockets::TDemoSocket::Send(void*, int)")
            << "@Demo@Net@Sockets@ResolveHost$qqrx20System@UnicodeString"
            << "__fastcall Demo::Net::Sockets::ResolveHost(const System::UnicodeString)";
        // The same units under the other mangling scheme, where each part carries its length
        // ("11TDemoSocket"). That scheme records neither the calling convention nor a const on a
        // parameter passed by value, so Connect is expected without "__fastcall" and "const",
        // unlike in the row above.
        QTest::newRow("XE2 for Win64")
            << "win64/DemoNet160.bpl" << QStringList{QStringLiteral("Demo.Net.Gr\u00F6\u00DFe"), "Demo.Net.Sockets"}
            << 1 << QStringList{"TDemoSocket"}
            << QStringList{"Connect(System::UnicodeString)", "Disconnect()", "Send(void*, int)"} << 0
            << memo("Demo.Net.Sockets", "TDemoSocket", "Connect(System::UnicodeString)", 4, "$1013",
                    "_ZN4Demo3Net7Sockets11TDemoSocket7ConnectEN6System13UnicodeStringE",
                    "Demo::Net::Sockets::TDemoSocket::Connect(System::UnicodeString)")
            << "_ZTIN4Demo3Net7Sockets11TDemoSocketE"
            << "typeinfo for Demo::Net::Sockets::TDemoSocket";
    }
    void browsesMangledNames()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, units);
        QFETCH(int, unitRow);
        QFETCH(QStringList, classes);
        QFETCH(QStringList, members);
        QFETCH(int, memberRow);
        QFETCH(QStringList, memo);
        QFETCH(QString, exportName);
        QFETCH(QString, toolTip);
        showClassesPage(file);
        ClassesPage* page = pageOf<ClassesPage>(*m_form);
        QCOMPARE(items(page->ClassUnitListBox), units);
        clickRow(page->ClassUnitListBox, unitRow);
        QCOMPARE(items(page->ClassDefListBox), classes);
        QCOMPARE(page->ClassStatusBar->panelText(1), QStringLiteral("Classes: %1").arg(classes.size()));
        clickRow(page->ClassDefListBox, 0);
        QCOMPARE(items(page->ClassMemberListBox), members);
        QCOMPARE(page->ClassStatusBar->panelText(2), QStringLiteral("Member Functions: %1").arg(members.size()));
        clickRow(page->ClassMemberListBox, memberRow);
        // The memo is compared as a whole, so selecting the class must have written nothing: for
        // these packages the member's block is the only text.
        QCOMPARE(page->MethodMemo->toPlainText().split('\n'), memo);

        // The Export page: the raw name in the cell, the declaration as the
        // tool tip the view shows over it.
        showPage(pageOf<ExportPage>(*m_form));
        QTableView* view = pageOf<ExportPage>(*m_form)->ExpFuncView;
        // indexOf() gives -1 for a name that is not listed, hence the check before the row is
        // used.
        const int row = column(view->model(), 2).indexOf(exportName);
        QVERIFY(row >= 0);
        const QModelIndex cell = view->model()->index(row, 2);
        // Needed before visualRect(): for a row scrolled out of sight the rectangle lies outside
        // the viewport, and the event would not be over the cell.
        view->scrollTo(cell);
        const QPoint at = view->visualRect(cell).center();
        // The event is made by hand, which avoids waiting for the hover delay. It carries the
        // position twice, in the viewport's coordinates to find the cell and in the screen's to
        // place the tip.
        QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
        QToolTip::hideText();
        QApplication::sendEvent(view->viewport(), &help);
        // The tool tip belongs to the whole application, hence the hideText() above to clear one
        // left by an earlier row. A tip that is not visible counts as empty text.
        QCOMPARE(QToolTip::isVisible() ? QToolTip::text() : QString(), toolTip);
    }

    // The keyboard focus entering a list makes a row current but selects
    // none: no handler runs.
    void focusAloneRunsNothing_data()
    {
        QTest::addColumn<int>("level"); // 0 units, 1 classes, 2 members
        QTest::addColumn<int>("reason");
        QTest::newRow("units, Tab") << 0 << int(Qt::TabFocusReason);
        QTest::newRow("classes, Shift+Tab") << 1 << int(Qt::BacktabFocusReason);
        QTest::newRow("members, page change") << 2 << int(Qt::OtherFocusReason);
    }
    void focusAloneRunsNothing()
    {
        QFETCH(int, level);
        QFETCH(int, reason);
        showClassesPage();
        // The order must follow the numbers of the "level" column, because the loop below clicks
        // through every list before the one tested: level 2 clicks a unit and a class, which fills
        // the member list, and level 0 clicks nothing.
        QListWidget* lists[] = {pageOf<ClassesPage>(*m_form)->ClassUnitListBox,
                                pageOf<ClassesPage>(*m_form)->ClassDefListBox,
                                pageOf<ClassesPage>(*m_form)->ClassMemberListBox};
        for (int i = 0; i < level; ++i)
            clickRow(lists[i], 0);
        QListWidget* list = lists[level];
        // An empty list has no row to make current, so the checks on the current row below would
        // mean nothing.
        QVERIFY(list->count() > 0);
        // Taken after the clicks that prepare the lists and before the focus moves, so that only
        // the focus can account for a difference.
        const QStringList before = pageState();
        list->setFocus(Qt::FocusReason(reason));
        QVERIFY(list->hasFocus());
        QCOMPARE(list->currentRow(), 0);
        QVERIFY(list->selectedItems().isEmpty());
        QCOMPARE(pageState(), before);
    }

    void arrowKeysRunForTheSelectedMember()
    {
        showClassesPage();
        clickRow(pageOf<ClassesPage>(*m_form)->ClassUnitListBox, 0);
        clickRow(pageOf<ClassesPage>(*m_form)->ClassDefListBox, 0);
        // The focus frame on the first member, nothing selected: the first
        // arrow selects the second member and shows it alone.
        pageOf<ClassesPage>(*m_form)->ClassMemberListBox->setFocus(Qt::TabFocusReason);
        QTest::keyClick(pageOf<ClassesPage>(*m_form)->ClassMemberListBox, Qt::Key_Down);
        QStringList lines = pageOf<ClassesPage>(*m_form)->MethodMemo->toPlainText().split('\n');
        QCOMPARE(lines.size(), 8);
        QCOMPARE(lines[1], QStringLiteral("*** DemoEdit.TDemoEdit.Destroy()"));
        // Back to the first member, which had the focus frame but was never shown. Its block is
        // appended after the eight lines of Destroy(), so the header is at index 9.
        QTest::keyClick(pageOf<ClassesPage>(*m_form)->ClassMemberListBox, Qt::Key_Up);
        lines = pageOf<ClassesPage>(*m_form)->MethodMemo->toPlainText().split('\n');
        QCOMPARE(lines.size(), 16);
        QCOMPARE(lines[9], QStringLiteral("*** DemoEdit.TDemoEdit.Create()"));
    }

    // At the window's size the three columns fit the view: no horizontal
    // scroll bar.
    void exportColumnsFitTheView()
    {
        load(kFixtures + "/DemoPkg.dpl");
        m_form->show();
        // The column widths depend on the real size of the view, which is settled only once the
        // window is on screen; the processEvents() after the page change lets the layout of the
        // new page finish.
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        showPage(pageOf<ExportPage>(*m_form));
        QCoreApplication::processEvents();
        QVERIFY(pageOf<ExportPage>(*m_form)->ExpFuncView->model()->rowCount() > 0);
        // A maximum of 0 means there is nothing to scroll sideways. The row check before it makes
        // sure this is measured on a filled table.
        QCOMPARE(pageOf<ExportPage>(*m_form)->ExpFuncView->horizontalScrollBar()->maximum(), 0);
        // Addresses and five-digit ordinals are not cut.
        const QFontMetrics fm = pageOf<ExportPage>(*m_form)->ExpFuncView->fontMetrics();
        // The sample has the length of a real entry, "$" and eight digits, with a broad letter in
        // each place. The width must be larger, not equal, as a cell needs some room around its
        // text.
        QVERIFY(pageOf<ExportPage>(*m_form)->ExpFuncView->columnWidth(0) > fm.horizontalAdvance("$DDDDDDDD"));
        QVERIFY(pageOf<ExportPage>(*m_form)->ExpFuncView->columnWidth(1) > fm.horizontalAdvance("99999"));
    }

    // The meter covers the status bar's narrow last panel wholly; the
    // panel's text stays "Ready.".
    void meterCoversLastPanel()
    {
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        showPage(pageOf<ClassesPage>(*m_form));
        QCoreApplication::processEvents();
        PanelStatusBar* bar = pageOf<ClassesPage>(*m_form)->ClassStatusBar;
        // Found by object name; panels count from 0, so this is the one whose text panelText(3)
        // returns.
        const QWidget* panel = bar->findChild<QWidget*>("panel3");
        QVERIFY(panel);
        // The meter's corner is converted to the status bar's coordinates, because the panel's
        // geometry is relative to its own parent. The comparison holds as long as that parent is
        // the bar itself.
        const QRect meter(pageOf<ClassesPage>(*m_form)->ClassesOpMeter->mapTo(bar, QPoint(0, 0)),
                          pageOf<ClassesPage>(*m_form)->ClassesOpMeter->size());
        QCOMPARE(meter, panel->geometry());
        QVERIFY(pageOf<ClassesPage>(*m_form)->ClassesOpMeter->isVisible());
        QVERIFY(meter.width() >= 69);
        QCOMPARE(bar->panelText(3), QStringLiteral("Ready."));
    }

    // A class read from its VMT and type information: the class list
    // also shows the class that only its VMT names (TChild), and a class
    // selected shows its declaration with the ancestors found beside the
    // package, before any member's block.
    void showsClassDeclarations_data()
    {
        QTest::addColumn<FamilyStyle>("style");
        QTest::newRow("Delphi 3") << FamilyStyle::Delphi3;
        QTest::newRow("Delphi 7") << FamilyStyle::Delphi7;
        QTest::newRow("Delphi 2010") << FamilyStyle::Delphi2010;
    }
    void showsClassDeclarations()
    {
        QFETCH(FamilyStyle, style);
        // Must live until the last class is selected: the ancestors are read from the packages in
        // this folder. It is deleted when the test ends.
        QTemporaryDir dir;
        const ClassFamilyFiles files = writeClassFamily(dir.path().toStdString(), style);
        const QString app = QString::fromStdString(files.app);
        const QString base = QString::fromStdString(files.base);
        const QString rtl = QString::fromStdString(files.rtl);
        // The steps of showClassesPage() are repeated here because that helper looks in the
        // fixtures folder, while these packages are written to a temporary one.
        load(dir.filePath(app));
        m_form->show();
        showPage(pageOf<ClassesPage>(*m_form));
        QApplication::setActiveWindow(m_form.get());
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        ClassesPage* page = pageOf<ClassesPage>(*m_form);
        QCOMPARE(items(page->ClassUnitListBox), QStringList{"App"});
        clickRow(page->ClassUnitListBox, 0);
        QCOMPARE(items(page->ClassDefListBox), (QStringList{"TChild", "TThing"}));
        QCOMPARE(page->ClassStatusBar->panelText(1), QStringLiteral("Classes: 2"));

        clickRow(page->ClassDefListBox, 1);
        QCOMPARE(items(page->ClassMemberListBox), QStringList{"Run()"});
        QStringList memo = page->MethodMemo->toPlainText().split('\n');
        // An empty line, the class header, three lines of ancestors, the published header, one
        // property, one method and "end;" make nine.
        QCOMPARE(memo.size(), 9);
        QCOMPARE(memo.mid(0, 7),
                 (QStringList{"", "TThing = class(TBase)  { App, " + app + ", 176 bytes }",
                              "  { TThing < TBase (Base, " + base + ")", "           < TRoot (Base, " + base + ")",
                              "           < TObject (System, " + rtl + ") }",
                              "published  { 5 properties with the inherited ones }", "  Inner: TBase;  { +$A0 }"}));
        // Only the start is compared, which leaves the method's address open; it need not be the
        // same in the three styles.
        QVERIFY2(memo[7].startsWith("  procedure Run;  { $"), qPrintable(memo[7]));
        QCOMPARE(memo[8], QStringLiteral("end;"));

        // A member's block follows the declaration; the class known by its
        // VMT alone shows its declaration too.
        clickRow(page->ClassMemberListBox, 0);
        memo = page->MethodMemo->toPlainText().split('\n');
        QVERIFY2(memo[10].startsWith("*** ") && memo[10].contains("Run"), qPrintable(memo[10]));
        clickRow(page->ClassDefListBox, 0);
        // TChild has no exported member, so the list stays empty although the class has a
        // declaration to show.
        QCOMPARE(page->ClassMemberListBox->count(), 0);
        memo = page->MethodMemo->toPlainText().split('\n');
        // The memo keeps growing, so the newest block is found from its opening empty line, the
        // last one in the text. The line after it is the class header.
        QCOMPARE(memo.mid(memo.lastIndexOf("") + 1, 3),
                 (QStringList{"TChild = class(TThing)  { App, " + app + ", 180 bytes }",
                              "  { TChild < TThing (App, " + app + ")", "           < TBase (Base, " + base + ")"}));
        QCOMPARE(memo.last(), QStringLiteral("end;"));
    }

    void headerClickSortsAscendingEveryTime()
    {
        load(kFixtures + "/DemoPkg.dpl");
        showPage(pageOf<ExportPage>(*m_form));
        QHeaderView* header = pageOf<ExportPage>(*m_form)->ExpFuncView->horizontalHeader();
        QAbstractItemModel* model = pageOf<ExportPage>(*m_form)->ExpFuncView->model();
        // Clicks a little inside the left edge of the column, at half height. The click goes to
        // the header's viewport, whose coordinates sectionViewportPosition() uses.
        auto clickHeader = [&](int c) {
            const QPoint at(header->sectionViewportPosition(c) + 5, header->height() / 2);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        };
        clickHeader(1);
        QStringList ords = column(model, 1);
        QCOMPARE(ords.first(), QStringLiteral("1"));
        QCOMPARE(ords.last(), QStringLiteral("14")); // numbers, not text: 14 after 2
        clickHeader(1);
        // A second click on the same column must leave the order as it is. A header that switches
        // direction would now have ordinal 14 on top.
        QCOMPARE(column(model, 1), ords);
        clickHeader(0);
        QCOMPARE(column(model, 0).first(), QStringLiteral("$0000100C"));
        clickHeader(2);
        QCOMPARE(column(model, 2).first(), QStringLiteral("@Demoedit@TDemoEdit@Create$qqrp18Classes@TComponent"));
    }
};

// Supplies main() with the QApplication that widgets need and runs the private slots above. The
// moc file is included after it because the Q_OBJECT class is defined in this source file, not in
// a header.
QTEST_MAIN(TestClassesPage)
#include "tst_classespage.moc"
