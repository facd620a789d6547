// The Resources page driven through its widgets on the package of
// support/ResourceFixtures.h: the tree (type, name, language, sizes), the
// version table of each language, a form's text and its save (and a save
// that is cancelled or fails), bitmaps and icons as pictures, a string
// table, the hex dump, a damaged form, and when the page reads a package.

#include "gui/PackageSession.h"
#include "gui/pages/ResourcesPage.h"
#include "package/ExportText.h"
#include "resources/FormText.h"
#include "support/ResourceFixtures.h"
#include "support/ScriptedDialogs.h"
#include "support/TestFiles.h"

#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace quillon;
using namespace quillon::gui;
using namespace quillon::test;

namespace {

// Lists the tree from top to bottom, a parent before its children, with two spaces for each level.
// Called on the invisible root with depth 0, it puts types at the margin, names at 2 spaces and
// languages at 4, as in "    Language $0000 | 11".
QStringList treeLines(const QTreeWidgetItem* parent, int depth)
{
    QStringList out;
    for (int i = 0; i < parent->childCount(); ++i) {
        const QTreeWidgetItem* item = parent->child(i);
        out << QString(2 * depth, ' ') + item->text(0) + " | " + item->text(1);
        out << treeLines(item, depth + 1);
    }
    return out;
}

// A cell that was never filled has no item, so it counts as empty text. Each row then keeps its
// number of columns and a gap shows in the comparison.
QStringList tableRows(const QTableWidget* t)
{
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < t->columnCount(); ++c)
            cells << (t->item(r, c) ? t->item(r, c)->text() : QString());
        out << cells.join(" | ");
    }
    return out;
}

// For streams known to be good: the result is dereferenced unchecked, so a damaged stream must not
// be passed.
QByteArray formTextOfStream(const std::vector<uint8_t>& stream)
{
    return QByteArray::fromStdString(*formTextOf(ByteView(stream.data(), stream.size())));
}

} // namespace

class TestResourcesPage : public QObject {
    Q_OBJECT

private:
    // Holds the packages and the saved forms for the whole run; the two packages are written once,
    // in initTestCase().
    QTemporaryDir m_dir;
    QString m_package;
    QString m_damaged;
    ScriptedDialogs m_dialogs;
    // The page is built on a reference to this session, so the session has to outlive it.
    std::unique_ptr<PackageSession> m_session;
    std::unique_ptr<ResourcesPage> m_page;

    // The language item under type and name (the first language when
    // language is empty), made current.
    void select(const QString& type, const QString& name, const QString& language = {})
    {
        QTreeWidget* tree = m_page->ResourceTree;
        for (int t = 0; t < tree->topLevelItemCount(); ++t) {
            QTreeWidgetItem* typeItem = tree->topLevelItem(t);
            if (typeItem->text(0) != type)
                continue;
            for (int n = 0; n < typeItem->childCount(); ++n) {
                QTreeWidgetItem* nameItem = typeItem->child(n);
                if (nameItem->text(0) != name)
                    continue;
                for (int l = 0; l < nameItem->childCount(); ++l)
                    if (language.isEmpty() || nameItem->child(l)->text(0) == language) {
                        // Making the item current is what drives the page, as a click in the tree
                        // would; the callers then look at the view that came up.
                        tree->setCurrentItem(nameItem->child(l));
                        return;
                    }
            }
        }
        // Leaves select() only. The test is marked as failed, but its function goes on with
        // whatever item was current before.
        QFAIL(qPrintable("no resource " + type + " " + name + " " + language));
    }
    int view() const { return m_page->ResourceView->currentIndex(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_package = m_dir.filePath("Res.bpl");
        resourcePackage().writeTo(m_package.toStdString());
        std::vector<uint8_t> cut = loginDialogForm();
        // Dropping the last three bytes ends the stream early while its beginning stays readable.
        cut.resize(cut.size() - 3);
        m_damaged = m_dir.filePath("Damaged.bpl");
        packageWithResources({{ResId::of(RT_RCDATA), ResId::named(u"TBROKEN"), 0, cut}})
            .writeTo(m_damaged.toStdString());
    }

    void init()
    {
        // Assigned in place, so the object given to each new page keeps its address while its
        // answers, requests and errors start empty.
        m_dialogs = ScriptedDialogs();
        m_session = std::make_unique<PackageSession>();
        // No parent is given, so the unique_ptr is the page's sole owner.
        m_page = std::make_unique<ResourcesPage>(*m_session, m_dialogs, nullptr);
        m_page->resize(800, 500);
        // Shown before the load, because a hidden page puts off reading the package and the tree
        // would still be empty.
        m_page->show();
        QVERIFY(m_session->load(m_package.toStdString()));
    }
    void cleanup()
    {
        // The page goes before the session it refers to.
        m_page.reset();
        m_session.reset();
    }

    void tree()
    {
        QCOMPARE(m_page->ResourceLabel->text(), m_package + ": 12 resources");
        // The sizes come from the same builders that made the package, so a change to a fixture
        // form does not break this test.
        const QString info = QString::number(packageInfoBytes({}).size());
        const QString every = QString::number(everyValueForm().size());
        const QString login = QString::number(loginDialogForm().size());
        const QStringList lines = treeLines(m_page->ResourceTree->invisibleRootItem(), 0);
        QCOMPARE(lines.size(), 30);
        // A type row carries the sum of its resources, a name row stays blank and a language row
        // has its own size. The first line is thus the sum of the three sizes below it.
        QCOMPARE(lines.mid(0, 7),
                 (QStringList{"RCDATA | " + QString::number(info.toInt() + every.toInt() + login.toInt()),
                              "  PACKAGEINFO | ", "    Language $0000 | " + info, "  TMAINFORM | ",
                              "    Language $0000 | " + every, "  TLOGINDIALOG | ", "    Language $0000 | " + login}));
        QCOMPARE(lines[8], QString("  1 | "));
        QVERIFY(lines[9].startsWith("    Language $0409 | "));
        // $0409 comes before $0407, so the languages are not sorted by number.
        QVERIFY(lines[10].startsWith("    Language $0407 | "));
        // The last three of the 30 lines. With one resource of 11 bytes, the type's sum and the
        // language's size are equal.
        QCOMPARE(lines.mid(27), (QStringList{"CUSTOM | 11", "  7 | ", "    Language $0000 | 11"}));
    }

    void versionTables()
    {
        select("VERSION", "1", "Language $0409");
        QCOMPARE(view(), int(ResourcesPage::VersionView));
        // The fixed values come first, then the strings, then the translation. The key 040904E4
        // joins language $0409 and code page $04E4, the same pair the Translation row shows.
        QCOMPARE(tableRows(m_page->ResourceVersionTable),
                 (QStringList{"Fixed | File version | 7.0.8.1", "Fixed | Product version | 7.0.0.0",
                              "Fixed | File flags | $00000000", "Fixed | File OS | $00000004",
                              "Fixed | File type | $00000002", "040904E4 | CompanyName | Quillon Test Corp",
                              "040904E4 | FileVersion | 7.0.8.1", "040904E4 | ProductName | Resource Demo",
                              "VarFileInfo | Translation | $0409 $04E4"}));
        // The other language: its fixed version and its string disagree; both show.
        select("VERSION", "1", "Language $0407");
        const QStringList rows = tableRows(m_page->ResourceVersionTable);
        QVERIFY(rows.contains("Fixed | File version | 1.1.0.0"));
        QVERIFY(rows.contains("040704E4 | FileVersion | 1.0"));
        QVERIFY(rows.contains(QString::fromUtf8("040704E4 | CompanyName | Quillon Test GmbH")));
    }

    void formTextAndSave()
    {
        select("RCDATA", "TMAINFORM");
        QCOMPARE(view(), int(ResourcesPage::FormView));
        const QByteArray expected = formTextOfStream(everyValueForm());
        // A text edit hands its lines back with "\n", while the form text has CRLF. The expected
        // text is converted here; the saved file below is compared unconverted.
        QCOMPARE(m_page->ResourceFormText->toPlainText(), QString::fromLatin1(expected).replace("\r\n", "\n"));
        QVERIFY(m_page->ResourceFormText->isReadOnly());
        QVERIFY(m_page->ResourceFormText->textInteractionFlags() & Qt::TextSelectableByMouse);

        // Saved: the bytes the IDE writes, CRLF line ends.
        const QString target = m_dir.filePath("MainForm.dfm");
        // One queued answer serves one file dialog, so it has to be queued before the click.
        m_dialogs.fileAnswers.push_back(target);
        QTest::mouseClick(m_page->SaveFormBtn, Qt::LeftButton);
        QCOMPARE(m_dialogs.fileRequests.size(), size_t(1));
        // The resource name is all capitals but the proposal is not, so the proposal cannot come
        // from the resource name alone.
        QCOMPARE(m_dialogs.fileRequests[0].fileName, QString("MainForm.dfm"));
        QCOMPARE(m_dialogs.fileRequests[0].defaultExt, QString("dfm"));
        QCOMPARE(readAll(target), expected);
        QVERIFY(m_dialogs.errors.isEmpty());

        // Cancelled: nothing written. A folder that does not exist: the error box.
        select("RCDATA", "TLOGINDIALOG");
        // Removes the file saved above; otherwise it would still exist and the check after the
        // cancel would say nothing.
        QFile::remove(target);
        // The queued answer was used up by the first save, so this dialog counts as cancelled.
        QTest::mouseClick(m_page->SaveFormBtn, Qt::LeftButton);
        QVERIFY(!QFile::exists(target));
        QCOMPARE(m_dialogs.fileRequests.back().fileName, QString("LoginDialog.dfm"));
        m_dialogs.fileAnswers.push_back(m_dir.filePath("no/such/folder/x.dfm"));
        QTest::mouseClick(m_page->SaveFormBtn, Qt::LeftButton);
        // Exactly one error also shows that the cancel before it reported nothing.
        QCOMPARE(m_dialogs.errors.size(), 1);
        QVERIFY2(m_dialogs.errors[0].startsWith("Cannot create file"), qPrintable(m_dialogs.errors[0]));
    }

    void pictures_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRgb>("pixel");
        QTest::newRow("bitmap") << "BITMAP"
                                << "LOGO" << QSize(4, 2) << qRgb(255, 0, 0);
        // Size and colour tell the images apart: a group must show its 16 x 16 blue image, while
        // icon 2 is the 32 x 32 green one.
        QTest::newRow("icon group: its first image") << "GROUP_ICON"
                                                     << "MAINICON" << QSize(16, 16) << qRgb(0, 0, 255);
        QTest::newRow("one icon image") << "ICON"
                                        << "2" << QSize(32, 32) << qRgb(0, 255, 0);
    }
    void pictures()
    {
        QFETCH(QString, type);
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QFETCH(QRgb, pixel);
        select(type, name);
        QCOMPARE(view(), int(ResourcesPage::ImageView));
        const QPixmap picture = m_page->ResourceImage->pixmap();
        QCOMPARE(picture.size(), size);
        // The mask drops the alpha byte, so that only red, green and blue are compared.
        QCOMPARE(picture.toImage().pixel(0, 0) & 0xFFFFFF, pixel & 0xFFFFFF);
    }

    void stringTable()
    {
        select("STRING", "1");
        QCOMPARE(view(), int(ResourcesPage::StringsView));
        // A string resource holds 16 strings, and block n starts at (n - 1) * 16. Block 1 starts
        // at 0; string 1 is empty and gets no row.
        QCOMPARE(tableRows(m_page->ResourceStringTable),
                 (QStringList{"0 | Hello", QString::fromUtf8("2 | W\xC3\xB6rld")}));
        // The last possible block: (4096 - 1) * 16 = 65520, and its last slot is 65520 + 15 =
        // 65535, the highest string number.
        select("STRING", "4096");
        QCOMPARE(tableRows(m_page->ResourceStringTable), QStringList{"65535 | Last one"});
    }

    void hexDump()
    {
        select("CUSTOM", "7");
        QCOMPARE(view(), int(ResourcesPage::HexView));
        // The row has 11 bytes, as many as the tree shows. The short row is padded so that the
        // text column stays in its place.
        QCOMPARE(m_page->ResourceHexView->toPlainText(),
                 QString("00000000  63 75 73 74 6F 6D 20 64 61 74 61                 custom data\n"));
        // A type or name item shows its first resource.
        m_page->ResourceTree->setCurrentItem(m_page->ResourceTree->topLevelItem(0));
        QCOMPARE(view(), int(ResourcesPage::HexView));
        // The RCDATA type item leads to PACKAGEINFO, the first name below it, which is shown as a
        // dump.
        QVERIFY(m_page->ResourceInfoLabel->text().startsWith("RCDATA PACKAGEINFO"));
    }

    void damagedForm()
    {
        // A second load in the same session: it replaces the package that init() loaded.
        QVERIFY(m_session->load(m_damaged.toStdString()));
        select("RCDATA", "TBROKEN");
        QCOMPARE(view(), int(ResourcesPage::EmptyView));
        QVERIFY2(m_page->ResourceInfoLabel->text().contains("The form stream is damaged at offset "),
                 qPrintable(m_page->ResourceInfoLabel->text()));
        // No part of the text is kept from the readable beginning, and the damage is told in the
        // label, not in an error box.
        QVERIFY(m_page->shownFormText().empty());
        QVERIFY(m_dialogs.errors.isEmpty());
    }

    void readsWhenShown()
    {
        // Loaded while hidden: read when the page shows again; cleared: empty.
        m_page->hide();
        QVERIFY(m_session->load(m_damaged.toStdString()));
        // The rows of the package from init() are gone at once, although the new one has not been
        // read yet.
        QCOMPARE(m_page->ResourceTree->topLevelItemCount(), 0);
        m_page->show();
        // Two, because packageWithResources() adds one resource to the TBROKEN form it was given.
        QCOMPARE(m_page->resources().size(), size_t(2));
        QCOMPARE(m_page->ResourceLabel->text(), m_damaged + ": 2 resources");
        m_session->clear();
        QCOMPARE(m_page->ResourceTree->topLevelItemCount(), 0);
        QCOMPARE(m_page->ResourceLabel->text(), QString("No package loaded."));
        // A file that is not a package leaves the page empty.
        QVERIFY(!m_session->load(m_dir.filePath("missing.bpl").toStdString()));
        QCOMPARE(m_page->ResourceTree->topLevelItemCount(), 0);
    }
};

// Pixmaps and widgets need a full QApplication, so the guiless main would not do.
QTEST_MAIN(TestResourcesPage)
#include "tst_resourcespage.moc"
