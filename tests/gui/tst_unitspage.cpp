// The Units page driven through its widgets, on compiled packages and units
// built by support/DcuBuilder.h: the list with compiler, platform and how
// each unit reads, the selected unit's interface, its filter and its save;
// the compiled package found for a loaded package; a compiled unit or
// package handed to the window; and "Show Declaration" on the Classes page.

#include "deps/CompiledPackageSearch.h"
#include "gui/MainWindow.h"
#include "gui/PanelStatusBar.h"
#include "gui/SortedListBox.h"
#include "gui/models/UnitListModel.h"
#include "gui/pages/ClassesPage.h"
#include "gui/pages/UnitsPage.h"
#include "support/DcuBuilder.h"
#include "support/ScriptedDialogs.h"
#include "support/TempPrefix.h"
#include "support/TestFiles.h"
#include "support/WindowPages.h"
#include "units/DcuReader.h"
#include "units/UnitPascal.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTreeView>

using namespace quillon;
using namespace quillon::gui;
using namespace quillon::test;

namespace {

using namespace dcu_magic;

const QString kFixtures = QStringLiteral(QUILLON_FIXTURES_DIR);

// A unit that declares the classes named, each a class(TObject), and a
// constant.
std::string unitWithClasses(uint32_t magic, const std::string& name, const std::vector<std::string>& classes)
{
    DcuBuilder b(magic);
    b.header(0x383E6EA0, name).source(name + ".pas").uses(false, "System", {{"TObject", true}, {"Integer", true}});
    const uint32_t object = 1, integer = 2;
    for (const std::string& c : classes)
        b.typeName(c, b.classType(object, {{"FCount", integer}}, {}));
    b.constant("MaxCount", integer, 10);
    b.end();
    return b.finish();
}

QStringList listRows(const UnitListModel* model)
{
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < UnitListModel::ColumnCount; ++c)
            cells << model->cellText(r, c);
        out << cells.join(" | ");
    }
    return out;
}

} // namespace

class TestUnitsPage : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TempPrefix> m_prefix;
    std::shared_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<MainWindow> m_form;

    UnitsPage* units() const { return pageOf<UnitsPage>(*m_form); }
    QWidget* page() const { return pageControlOf(*m_form)->currentWidget(); }
    QString write(const QString& name, const std::string& bytes)
    {
        const QString path = m_dir.filePath(name);
        writeAll(path, QByteArray::fromStdString(bytes));
        return path;
    }
    // The standard package: two units of Delphi 2009 and, with damaged, the
    // second's size field past its end.
    QString package(const QString& name, bool damaged = false)
    {
        std::string second = unitWithClasses(D2009, "Second", {"TSecond"});
        if (damaged)
            second.resize(second.size() - 3);
        return write(
            name, extendedDcp(D2009, "Pkg",
                              {{"First", unitWithClasses(D2009, "First", {"TFirst", "TOther"})}, {"Second", second}}));
    }
    void openByBox(const QString& path)
    {
        units()->UnitFileEdit->setText(path);
        QTest::keyClick(units()->UnitFileEdit, Qt::Key_Return);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_prefix = std::make_unique<TempPrefix>();
        QVERIFY(m_prefix->isValid());
        qputenv("WINEPREFIX", QByteArray::fromStdString(m_prefix->folder()));
    }
    void cleanupTestCase()
    {
        qunsetenv("WINEPREFIX");
        m_prefix.reset();
    }
    void init()
    {
        m_dialogs = std::make_shared<ScriptedDialogs>();
        m_form = std::make_unique<MainWindow>(m_dialogs);
    }
    void cleanup() { m_form.reset(); }

    // The tab comes right after Classes; the window is as wide as before
    // it came, with every tab in sight.
    void pageFollowsClasses()
    {
        QTabWidget* tabs = pageControlOf(*m_form);
        const int at = tabs->indexOf(units());
        QCOMPARE(tabs->tabText(at), QStringLiteral("Units"));
        QCOMPARE(tabs->widget(at - 1), pageOf<ClassesPage>(*m_form));
        QCOMPARE(units()->objectName(), QStringLiteral("UnitsTabSheet"));
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QVERIFY(tabs->tabBar()->sizeHint().width() <= tabs->width());
        const QRect last = tabs->tabBar()->tabRect(tabs->count() - 1);
        QVERIFY(tabs->tabBar()->rect().contains(last));
    }

    void listsUnits_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("message"); // a text the status panel holds after the first unit shows
        QTest::newRow("extended form") << "whole"
                                       << QStringList{"First | Delphi 2009 | Win32 | whole",
                                                      "Second | Delphi 2009 | Win32 | whole"}
                                       << "First: Delphi 2009, Win32";
        QTest::newRow("a unit's image cut short")
            << "damaged" << QStringList{"First | Delphi 2009 | Win32 | whole", "Second | Delphi 2009 | Win32 | in part"}
            << "First: Delphi 2009, Win32";
        QTest::newRow("a unit of no compiler")
            << "bad magic" << QStringList{"First | Delphi 2009 | Win32 | whole", "Second | - | - | not read"}
            << "First: Delphi 2009, Win32";
        // The first form's own module is listed as the command line lists it.
        QTest::newRow("first form") << "first form"
                                    << QStringList{"Unit1 | Delphi 3 | Win32 | whole",
                                                   "First | Delphi 3 | Win32 | whole"}
                                    << "Unit1: Delphi 3, Win32";
    }
    void listsUnits()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, rows);
        QFETCH(QString, message);
        QString path;
        if (kind == "first form") {
            DcuBuilder b(D3);
            b.header().source("Unit1.pas").uses(false, "System").constant("One", 0, 1).end();
            path = write("First.dcp", firstFormDcp("First", {{"Unit1", b.finish()}}));
        } else if (kind == "bad magic") {
            std::string second = unitWithClasses(D2009, "Second", {});
            second[0] = 'X';
            path = write("Bad.dcp",
                         extendedDcp(D2009, "Pkg",
                                     {{"First", unitWithClasses(D2009, "First", {"TFirst"})}, {"Second", second}}));
        } else {
            path = package(kind + ".dcp", kind == "damaged");
        }
        QAbstractItemModelTester tester(units()->unitList());
        m_form->setActivePage(units());
        openByBox(path);
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join('|')));
        // The list shows before the units are read; the idle pass reads them.
        QTRY_COMPARE(listRows(units()->unitList()).join("\n"), rows.join("\n"));
        QCOMPARE(units()->UnitStatusBar->panelText(0), QStringLiteral("Units: %1").arg(rows.size()));
        // The first unit is selected and its interface shown.
        QCOMPARE(units()->UnitListView->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(units()->UnitListView->selectionModel()->selectedRows().first().row(), 0);
        QVERIFY2(units()->UnitStatusBar->panelText(1).contains(message),
                 qPrintable(units()->UnitStatusBar->panelText(1)));
        const QString text = units()->UnitSourceMemo->toPlainText();
        QVERIFY2(text.startsWith(QStringLiteral("unit ")), qPrintable(text));
        QVERIFY(units()->UnitSaveBtn->isEnabled());

        // The last unit: one that reads in part says so in the memo and the
        // status panel; one of no compiler is not shown.
        units()->UnitListView->selectionModel()->setCurrentIndex(units()->unitList()->index(int(rows.size()) - 1, 0),
                                                                 QItemSelectionModel::ClearAndSelect |
                                                                     QItemSelectionModel::Rows);
        const QString last = units()->UnitSourceMemo->toPlainText();
        if (kind == "damaged") {
            QVERIFY2(last.startsWith(QStringLiteral("{ Read in part: ")), qPrintable(last));
            QVERIFY(units()->UnitStatusBar->panelText(1).contains(QStringLiteral("reads in part")));
        } else if (kind == "bad magic") {
            QVERIFY2(last.contains(QStringLiteral("cannot be read")), qPrintable(last));
            QVERIFY(!units()->UnitSaveBtn->isEnabled());
        }
    }

    // A compiled unit of its own; a file that is no such unit or package
    // is refused in the error box and leaves the list empty.
    void opensUnitFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("row");   // empty: refused
        QTest::addColumn<QString>("error"); // a text the error holds
        QTest::newRow("a unit") << "Thing.DCU" << QByteArray::fromStdString(unitWithClasses(D12, "Thing", {"TThing"}))
                                << "Thing | Delphi 12 Athens | Win32 | whole" << QString();
        QTest::newRow("no unit") << "Text.dcu" << QByteArray("hello, world") << QString()
                                 << "Text.dcu is not a compiled unit that Quillon can read";
        QTest::newRow("no package") << "Text.dcp" << QByteArray("hello, world") << QString() << "Text.dcp";
        QTest::newRow("no file") << "Missing.dcp" << QByteArray() << QString() << "Missing.dcp";
    }
    void opensUnitFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, row);
        QFETCH(QString, error);
        const QString path = bytes.isEmpty() ? m_dir.filePath(name) : write(name, bytes.toStdString());
        // Something open before: a refused file leaves nothing of it.
        m_form->setActivePage(units());
        openByBox(package("Before.dcp"));
        m_dialogs->fileAnswers.push_back(path);
        QTest::mouseClick(units()->UnitFileBtn, Qt::LeftButton);
        QCOMPARE(m_dialogs->fileRequests.back().filter.contains(QStringLiteral("*.DCU")), true);
        if (row.isEmpty()) {
            QCOMPARE(m_dialogs->errors.size(), 1);
            QVERIFY2(m_dialogs->errors[0].contains(error), qPrintable(m_dialogs->errors[0]));
            QCOMPARE(units()->unitList()->rowCount(), 0);
            QVERIFY(units()->UnitSourceMemo->toPlainText().isEmpty());
            return;
        }
        QVERIFY(m_dialogs->errors.isEmpty());
        units()->readAllStates();
        QCOMPARE(listRows(units()->unitList()), QStringList{row});
        QVERIFY(units()->UnitSourceMemo->toPlainText().contains(QStringLiteral("TThing")));
    }

    // The filter narrows the text to the declarations whose name holds it,
    // as the core writes it; the save writes the regenerated file.
    void filterAndSave()
    {
        m_form->setActivePage(units());
        openByBox(package("Filter.dcp"));
        const UnitPascal* shown = units()->shownUnit();
        QVERIFY(shown);
        QTest::keyClicks(units()->UnitFilterEdit, QStringLiteral("toth"));
        QCOMPARE(units()->UnitSourceMemo->toPlainText(), QString::fromStdString(unitPascalText(*shown, "toth")));
        QVERIFY(units()->UnitSourceMemo->toPlainText().contains(QStringLiteral("TOther")));
        QVERIFY(!units()->UnitSourceMemo->toPlainText().contains(QStringLiteral("TFirst")));
        units()->UnitFilterEdit->clear();
        QCOMPARE(units()->UnitSourceMemo->toPlainText(), QString::fromStdString(unitPascalText(*shown)));

        const QString target = m_dir.filePath(QStringLiteral("First.pas"));
        m_dialogs->fileAnswers.push_back(std::nullopt); // cancelled
        m_dialogs->fileAnswers.push_back(target);
        QTest::mouseClick(units()->UnitSaveBtn, Qt::LeftButton);
        QVERIFY(!QFile::exists(target));
        QTest::mouseClick(units()->UnitSaveBtn, Qt::LeftButton);
        QCOMPARE(m_dialogs->fileRequests.back().fileName, QStringLiteral("First.pas"));
        QCOMPARE(readAll(target), QByteArray::fromStdString(regeneratedPascalFile(*shown, "Filter.dcp")));
        // A save that fails says why.
        m_dialogs->fileAnswers.push_back(m_dir.filePath(QStringLiteral("no/such/folder/First.pas")));
        QTest::mouseClick(units()->UnitSaveBtn, Qt::LeftButton);
        QCOMPARE(m_dialogs->errors.size(), 1);
    }

    // A unit of thousands of declarations is filtered once the typing
    // pauses, not at every key.
    void largeUnitFiltersAfterPause()
    {
        std::vector<std::string> classes;
        for (int i = 0; i < 2100; ++i)
            classes.push_back("TClass" + std::to_string(i));
        m_form->setActivePage(units());
        openByBox(write("Large.dcu", unitWithClasses(D12, "Large", classes)));
        const UnitPascal* shown = units()->shownUnit();
        QVERIFY(shown && shown->declarations.size() > 2000);
        const QString whole = units()->UnitSourceMemo->toPlainText();
        QTest::keyClicks(units()->UnitFilterEdit, QStringLiteral("TClass207"));
        QCOMPARE(units()->UnitSourceMemo->toPlainText(), whole);
        QTRY_COMPARE(units()->UnitSourceMemo->toPlainText(),
                     QString::fromStdString(unitPascalText(*shown, "TClass207")));
    }

    void compiledPackageNames_data()
    {
        QTest::addColumn<QString>("package");
        QTest::addColumn<QString>("dcp");
        QTest::newRow("bpl") << "/a/Foo.bpl"
                             << "Foo.dcp";
        QTest::newRow("dpl") << "C:\\Lib\\vcl30.DPL"
                             << "vcl30.dcp";
        QTest::newRow("Linux") << "/usr/lib/bplFoo.so"
                               << "Foo.dcp";
        QTest::newRow("so without prefix") << "libFoo.so"
                                           << "libFoo.dcp";
        QTest::newRow("dots") << "My.Pkg.bpl"
                              << "My.Pkg.dcp";
    }
    void compiledPackageNames()
    {
        QFETCH(QString, package);
        QFETCH(QString, dcp);
        QCOMPARE(QString::fromStdString(compiledPackageFileName(package.toStdString())), dcp);
        // The own name adds a second name only when it differs.
        QCOMPARE(compiledPackageFileNames(package.toStdString(), std::string("vcl")).back(), "vcl.dcp");
        QCOMPARE(compiledPackageFileNames(package.toStdString(), dcp.chopped(4).toUpper().toStdString()).size(),
                 size_t(1));
        QCOMPARE(compiledPackageFileNames(package.toStdString(), std::string("../x")).size(), size_t(1));
    }

    // The IDEs' DCP output folders, each platform's, with their macros
    // resolved; a folder that is not there is left out.
    void ideDcpOutputFolders()
    {
        const auto sz = [](const std::string& name, const std::string& data) {
            std::string escaped;
            for (const char c : data)
                escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
            return "\"" + name + "\"=\"" + escaped + "\"";
        };
        TempPrefix prefix;
        prefix.writeSystemReg(TempPrefix::key("Software\\Borland\\Delphi\\7.0", {sz("RootDir", "C:\\D7")}) +
                              TempPrefix::key("Software\\Embarcadero\\BDS\\9.0", {sz("RootDir", "C:\\XE2")}));
        prefix.writeUserReg(TempPrefix::key("Software\\Borland\\Delphi\\7.0\\Library",
                                            {sz("Package DCP Output", "$(DELPHI)\\Projects\\Dcp")}) +
                            TempPrefix::key("Software\\Embarcadero\\BDS\\9.0\\Library\\Win32",
                                            {sz("Package DCP Output", "C:\\XE2Dcp\\$(Platform)")}) +
                            TempPrefix::key("Software\\Embarcadero\\BDS\\9.0\\Library\\Win64",
                                            {sz("Package DCP Output", "C:\\XE2Dcp\\$(Platform)")}));
        prefix.writeFile("drive_c/D7/Projects/Dcp/Pkg.dcp", "x");
        prefix.writeFile("drive_c/XE2Dcp/Win32/Pkg.dcp", "x");
        const std::vector<std::string> folders = ideDcpFolders(prefix.prefix());
        QCOMPARE(folders.size(), size_t(2));
        QVERIFY2(QString::fromStdString(folders[0]).endsWith("drive_c/D7/Projects/Dcp"), folders[0].c_str());
        QVERIFY2(QString::fromStdString(folders[1]).endsWith("drive_c/XE2Dcp/Win32"), folders[1].c_str());
    }

    // A loaded package's compiled package is found in its folder (ignoring
    // case) or in the Dependencies page's folders, and opens when the page
    // comes to the front; a package without one empties the box again.
    void followsLoadedPackage()
    {
        QTemporaryDir own, extra;
        QVERIFY(QFile::copy(kFixtures + "/DemoCtl70.bpl", own.filePath("DemoCtl70.bpl")));
        QVERIFY(QFile::copy(kFixtures + "/DemoBase70.bpl", own.filePath("DemoBase70.bpl")));
        QVERIFY(QFile::copy(kFixtures + "/DemoPkg.dpl", own.filePath("DemoPkg.dpl")));
        const std::string dcp = extendedDcp(D2009, "Pkg", {{"Only", unitWithClasses(D2009, "Only", {})}});
        writeAll(own.filePath("DEMOCTL70.DCP"), QByteArray::fromStdString(dcp));
        // Named by the package's own name, without the library suffix.
        writeAll(extra.filePath("DemoBase.dcp"), QByteArray::fromStdString(dcp));
        units()->setExtraFolders({extra.path().toStdString()});

        m_form->loadPackageFile(own.filePath("DemoCtl70.bpl"));
        QCOMPARE(units()->UnitFileEdit->text(), own.filePath("DEMOCTL70.DCP"));
        QCOMPARE(units()->unitList()->rowCount(), 0); // not yet read
        pageControlOf(*m_form)->setCurrentWidget(units());
        QCOMPARE(listRows(units()->unitList()).size(), 1);

        m_form->loadPackageFile(own.filePath("DemoBase70.bpl"));
        QCOMPARE(units()->UnitFileEdit->text(), extra.filePath("DemoBase.dcp"));
        m_form->loadPackageFile(own.filePath("DemoPkg.dpl"));
        QVERIFY(units()->UnitFileEdit->text().isEmpty());
        QCOMPARE(units()->unitList()->rowCount(), 0);
        QVERIFY(units()->UnitStatusBar->panelText(1).contains(QStringLiteral("No DemoPkg.dcp found")));
        QVERIFY(m_dialogs->errors.isEmpty());
    }

    // A compiled unit or package dropped on the window, or given on the
    // command line, opens on this page.
    void handedOver_data()
    {
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<QString>("name");
        QTest::newRow("dropped unit") << true << "Dropped.dcu";
        QTest::newRow("dropped package") << true << "Dropped.DCP";
        QTest::newRow("command line unit") << false << "Given.dcu";
    }
    void handedOver()
    {
        QFETCH(bool, dropped);
        QFETCH(QString, name);
        const QString path = name.endsWith("dcu", Qt::CaseInsensitive)
                                 ? write(name, unitWithClasses(D12, "Thing", {"TThing"}))
                                 : package(name);
        if (dropped) {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(path)});
            QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(m_form.get(), &enter);
            QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(m_form.get(), &drop);
        } else {
            m_form->openAtStart(path);
        }
        QTRY_COMPARE(page(), static_cast<QWidget*>(units()));
        QTRY_COMPARE(units()->UnitFileEdit->text(), path);
        QVERIFY(units()->unitList()->rowCount() > 0);
        QVERIFY(!m_form->session().package());
        QVERIFY(m_dialogs->errors.isEmpty());
    }

    // "Show Declaration" and a double click on a class show it from the
    // loaded package's compiled package; without one the error box says
    // which file was looked for.
    void showDeclaration_data()
    {
        QTest::addColumn<bool>("withDcp");
        QTest::addColumn<bool>("doubleClick");
        QTest::newRow("button") << true << false;
        QTest::newRow("double click") << true << true;
        QTest::newRow("no compiled package") << false << false;
    }
    void showDeclaration()
    {
        QFETCH(bool, withDcp);
        QFETCH(bool, doubleClick);
        QTemporaryDir folder;
        QVERIFY(QFile::copy(kFixtures + "/DemoCtl70.bpl", folder.filePath("DemoCtl70.bpl")));
        if (withDcp)
            writeAll(folder.filePath("DemoCtl70.dcp"),
                     QByteArray::fromStdString(
                         extendedDcp(D2009, "DemoCtl70",
                                     {{"DemoCtlEdits", unitWithClasses(D2009, "DemoCtlEdits", {"TDemoEdit"})},
                                      {"DemoCtlButtons", unitWithClasses(D2009, "DemoCtlButtons",
                                                                         {"TDemoButtonBase", "TDemoButton"})}})));
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        m_form->loadPackageFile(folder.filePath("DemoCtl70.bpl"));
        ClassesPage* classes = pageOf<ClassesPage>(*m_form);
        pageControlOf(*m_form)->setCurrentWidget(classes);
        QTRY_VERIFY(classes->ClassUnitListBox->count() > 0);
        classes->ClassUnitListBox->setCurrentRow(0); // DemoCtlButtons
        QCOMPARE(classes->ClassDefListBox->count(), 1);
        QVERIFY(!classes->ShowDeclarationBtn->isEnabled());
        classes->ClassDefListBox->setCurrentRow(0); // TDemoButton
        QVERIFY(classes->ShowDeclarationBtn->isEnabled());
        if (doubleClick) {
            QListWidget* list = classes->ClassDefListBox;
            const QPoint at = list->visualItemRect(list->item(0)).center();
            // As a mouse sends it: a click, then the second press.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        } else {
            QTest::mouseClick(classes->ShowDeclarationBtn, Qt::LeftButton);
        }
        if (!withDcp) {
            QCOMPARE(page(), static_cast<QWidget*>(classes));
            QCOMPARE(m_dialogs->errors.size(), 1);
            QVERIFY2(m_dialogs->errors[0].contains(QStringLiteral("DemoCtl70.dcp")), qPrintable(m_dialogs->errors[0]));
            return;
        }
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join('|')));
        QCOMPARE(page(), static_cast<QWidget*>(units()));
        const QModelIndexList selected = units()->UnitListView->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(units()->unitList()->row(selected.first().row()).name, QStringLiteral("DemoCtlButtons"));
        QCOMPARE(units()->UnitFilterEdit->text(), QStringLiteral("TDemoButton"));
        // The class's declaration is where the cursor is; the filter leaves
        // out the declarations of other names.
        const QString line = units()->UnitSourceMemo->textCursor().block().text();
        QVERIFY2(line.trimmed().startsWith(QStringLiteral("TDemoButton ")), qPrintable(line));
        const QString text = units()->UnitSourceMemo->toPlainText();
        QVERIFY(text.contains(QStringLiteral("TDemoButtonBase")));
        QVERIFY(!text.contains(QStringLiteral("MaxCount")));
    }
};

QTEST_MAIN(TestUnitsPage)
#include "tst_unitspage.moc"
