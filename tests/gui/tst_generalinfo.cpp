// The General Info page on packages of every compiler: the compiler line,
// the flag bits beyond the boxes, the description, UTF-8 names, and the
// Export page's base address panels, driven through the real widgets.

#include "gui/Dialogs.h"
#include "gui/MainWindow.h"
#include "gui/PanelStatusBar.h"
#include "gui/pages/ExportPage.h"
#include "gui/pages/GeneralInfoPage.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowPages.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace quillon::gui;
using namespace quillon::test;

// Loads fixture packages into a shown main window and compares what the General Info and Export
// pages display with a table of expected texts. A data row passes from laterPackages_data()
// through load(), which types the path and presses Return, to the checks on the widgets. The
// window is built anew by init() for each row, so a row starts without a package. Within a row the
// order matters: the good load and its General Info checks come first, then the Export page, then
// a failing load that has to clear what the good one left.
class TestGeneralInfo : public QObject {
    Q_OBJECT

private:
    // Shared with the window, so the test can still read the errors recorded there after handing
    // the object over.
    std::shared_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<MainWindow> m_form;

    // Brings General Info to the front first, because the row's second load starts while the
    // Export page is current. The package is loaded as a user would do it, by Return in the file
    // name edit.
    void load(const QString& file)
    {
        pageControlOf(*m_form)->setCurrentWidget(pageOf<GeneralInfoPage>(*m_form));
        QLineEdit* edit = pageOf<GeneralInfoPage>(*m_form)->FileNameEdit;
        edit->setText(QStringLiteral(QUILLON_FIXTURES_DIR "/") + file);
        QTest::keyClick(edit, Qt::Key_Return);
    }

private slots:
    void init()
    {
        m_dialogs = std::make_shared<ScriptedDialogs>();
        m_form = std::make_unique<MainWindow>(m_dialogs);
        // The window has to be on screen: isVisible() is false for a child of a window that was
        // never shown, and the layout checks need final geometry.
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }
    void cleanup() { m_form.reset(); }

    void laterPackages_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("compiler");
        QTest::addColumn<QString>("producer");
        QTest::addColumn<QString>("bits");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("lastUnit");
        QTest::addColumn<QString>("base");
        // Separator between the parts of the compiler line, a middle dot with a space on both
        // sides. The Delphi 3 row ends after the platform; the other rows add a package name as a
        // third part.
        const QString dot = QStringLiteral(" \u00B7 ");
        QTest::newRow("Delphi 3, description only at the directory entry") << "MD3PACK.DPL"
                                                                           << "Delphi 3" + dot + "Win32"
                                                                           << "by pre-Delphi 4 for compatibility"
                                                                           << ""
                                                                           << "Md3 Components"
                                                                           << "Md3Unit"
                                                                           << "$53000000";
        QTest::newRow("Delphi 7, requires nothing") << "DemoBase70.bpl"
                                                    << "Delphi 7" + dot + "Win32" + dot + "package DemoBase"
                                                    << "by Delphi for compatibility"
                                                    << ""
                                                    << "Demo Base Library"
                                                    << "DemoBaseUtils"
                                                    << "$53100000";
        // Bits 20 and 21 are $00100000 + $00200000 = $00300000, which the label reports as "other"
        // since no box stands for them. The description and the last unit carry non-ASCII letters,
        // so a wrong decoding shows up in both.
        QTest::newRow("XE2, UTF-8 names, bits 20-21")
            << "DemoNet160.bpl"
            << "Delphi XE2" + dot + "Win32" + dot + "package DemoNet"
            << "by Delphi for compatibility"
            << "other $00300000" << QString::fromUtf8("Demo Net \u2013 Gr\u00F6\u00DFe")
            << QString::fromUtf8("Demo.Net.Gr\u00F6\u00DFe") << "$53300000";
        // $150F00000 needs 33 bits, so this row fails if the base is cut to 32. The Win64 base is
        // expected with 16 digits, the Win32 ones with 8.
        QTest::newRow("XE2 Win64, base above 4 GiB")
            << "win64/DemoNet160.bpl"
            << "Delphi XE2" + dot + "Win64" + dot + "package DemoNet"
            << "by Delphi for compatibility"
            << "other $00300000" << QString::fromUtf8("Demo Net \u2013 Gr\u00F6\u00DFe")
            << QString::fromUtf8("Demo.Net.Gr\u00F6\u00DFe") << "$0000000150F00000";
        QTest::newRow("C++Builder 4") << "CbGrid.bpl"
                                      << "C++Builder 4" + dot + "Win32" + dot + "package CbGrid"
                                      << "by C++Builder for compatibility"
                                      << ""
                                      << "Grid Controls for C++Builder"
                                      << "CbGridCells"
                                      << "$53600000";
        // The empty last unit switches that check off for this row; it does not say that the list
        // must be empty.
        QTest::newRow("C++Builder of a Delphi-only version")
            << "DemoCb.bpl"
            << "C++Builder (package version 70)" + dot + "Win32" + dot + "package DemoCb"
            << "by C++Builder for C++Builder"
            << ""
            << "Demo C++Builder Package"
            << ""
            << "$53500000";
        QTest::newRow("Delphi 2007: version 100 with a link time")
            << "DemoChart100.bpl"
            << "Delphi 2007" + dot + "Win32" + dot + "package DemoChart"
            << "by Delphi for compatibility"
            << ""
            << "Demo Chart"
            << "DemoChartSeries"
            << "$53800000";
    }
    void laterPackages()
    {
        QFETCH(QString, file);
        QFETCH(QString, compiler);
        QFETCH(QString, producer);
        QFETCH(QString, bits);
        QFETCH(QString, description);
        QFETCH(QString, lastUnit);
        QFETCH(QString, base);
        GeneralInfoPage* page = pageOf<GeneralInfoPage>(*m_form);
        load(file);
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join('\n')));
        auto* line = page->findChild<QLineEdit*>(QStringLiteral("CompilerEdit"));
        // The pointer is tested before it is used, so a renamed edit fails the row instead of
        // crashing it.
        QVERIFY(line && line->isReadOnly());
        QCOMPARE(line->text(), compiler);
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("ProducerLabel"))->text(), producer);
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("FlagBitsLabel"))->text(), bits);
        QCOMPARE(page->DescriptionEdit->text(), description);
        // Reads the last list entry, so a row that names a unit needs a filled list: with no
        // entries the index would be -1 and item() would return null.
        if (!lastUnit.isEmpty())
            QCOMPARE(page->ContainListBox->item(page->ContainListBox->count() - 1)->text(), lastUnit);
        // The compiler line is in sight and covers none of the source
        // group's buttons.
        QVERIFY(line->isVisible());
        // geometry() is relative to the parent widget, so this comparison, like the one with the
        // group's rect() below, relies on the edit and the buttons being direct children of that
        // group box.
        for (QPushButton* b : {page->DPKViewBtn, page->DPKFromDPLBtn, page->DPKFromDCPBtn})
            QVERIFY(!line->geometry().intersects(b->geometry()));
        QVERIFY(page->GroupBox6->rect().contains(line->geometry()));

        pageControlOf(*m_form)->setCurrentWidget(pageOf<ExportPage>(*m_form));
        // Both panels are compared with the one base column, so a fixture whose two values differ
        // would need a second column.
        QCOMPARE(pageOf<ExportPage>(*m_form)->ExpFuncStatusBar->panelText(0), "BaseAddress :" + base);
        QCOMPARE(pageOf<ExportPage>(*m_form)->ExpFuncStatusBar->panelText(1), "ImageBase :" + base);

        // A failed load resets the lines with the flags.
        load(QStringLiteral("NoInfo.dpl"));
        // The edit found before the first load is read again here, so the page must reuse its
        // widgets between loads rather than rebuild them.
        QCOMPARE(line->text(), QString());
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("ProducerLabel"))->text(), QString());
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it.
QTEST_MAIN(TestGeneralInfo)
#include "tst_generalinfo.moc"
