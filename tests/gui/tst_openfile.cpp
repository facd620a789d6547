// Files handed to the window from outside: the command line (parsed as the
// program parses it, and the program itself asked for help without a
// display) and files dropped on the window.

#include "gui/Dialogs.h"
#include "gui/MainWindow.h"
#include "gui/PathEdit.h"
#include "gui/SortedListBox.h"
#include "gui/StartupOptions.h"
#include "gui/pages/AboutPage.h"
#include "gui/pages/GeneralInfoPage.h"
#include "gui/pages/SystemPage.h"
#include "gui/pages/UnitsPage.h"
#include "support/ScriptedDialogs.h"
#include "support/TempPrefix.h"
#include "support/WindowPages.h"
#include "util/FileNameText.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <cstdio>

using namespace quillon;
using namespace quillon::gui;
using namespace quillon::test;

namespace {

// The folder comes from a compile definition that expands to a string literal, as QStringLiteral
// needs; paths are made by adding "/name" to it.
const QString kFixtures = QStringLiteral(QUILLON_FIXTURES_DIR);
using Action = StartupOptions::Action;

QUrl fileUrl(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

// A drag that enters target and, when it is taken, drops there; whether
// the enter was accepted. The drop's work runs from the event loop.
bool dragAndDrop(QWidget* target, const QMimeData& data, Qt::DropAction* action = nullptr)
{
    // A point just inside the target's top left corner. The enter event takes whole pixels and the
    // drop event fractions, hence toPoint() below.
    const QPointF at(5, 5);
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at.toPoint(), offered, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setDropAction(Qt::MoveAction);
    // Starting from the ignored state makes isAccepted() below mean that a handler took the event,
    // not that it was left as built.
    enter.ignore();
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    // A drop follows an accepted enter, as in a real drag, so a refused enter returns before this
    // point and leaves *action as the caller set it.
    QDropEvent drop(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    // The drop starts out as a move. A caller that reads back CopyAction therefore knows that the
    // receiver changed it.
    drop.setDropAction(Qt::MoveAction);
    drop.ignore();
    QApplication::sendEvent(target, &drop);
    if (action)
        *action = drop.dropAction();
    // Running the pending events here lets callers check the window's state as soon as this
    // returns.
    QCoreApplication::processEvents();
    return drop.isAccepted();
}

} // namespace

// Lets the enum travel in a QVariant, which is how a data column and QFETCH carry it. The macro
// has to stand outside every namespace and before the first use as a column type.
Q_DECLARE_METATYPE(StartupOptions::Action)

class TestOpenFile : public QObject {
    Q_OBJECT

private:
    // The IDE settings of an empty prefix, not the user's.
    std::unique_ptr<test::TempPrefix> m_prefix;
    // Shared with the window, so a test can read the errors and file requests that the window's
    // own code recorded, and can still do so after the window is gone.
    std::shared_ptr<ScriptedDialogs> m_dialogs;
    // Made anew by init() for each test function and each data row, so no row sees a package or
    // page left by another.
    std::unique_ptr<MainWindow> m_form;

    // The page now in front. Tests compare it by pointer with pageOf<...>() of the same window.
    QWidget* page() const { return pageControlOf(*m_form)->currentWidget(); }
    // Stands for which package is loaded: the fixtures used here have different descriptions, and
    // the box is empty while nothing is loaded.
    QString description() const { return pageOf<GeneralInfoPage>(*m_form)->DescriptionEdit->text(); }

private slots:
    void initTestCase()
    {
        // Runs once, before the first init(), so the variable is already set when the first window
        // is built. The prefix object has to live as long as the variable names its folder.
        m_prefix = std::make_unique<test::TempPrefix>();
        QVERIFY(m_prefix->isValid());
        qputenv("WINEPREFIX", QByteArray::fromStdString(m_prefix->folder()));
    }
    void cleanupTestCase()
    {
        // The variable goes before the prefix, so that it does not name the folder of an object
        // already released.
        qunsetenv("WINEPREFIX");
        m_prefix.reset();
    }
    void init()
    {
        // A new object for each row, so request counts and error lists start from empty.
        m_dialogs = std::make_shared<ScriptedDialogs>();
        m_form = std::make_unique<MainWindow>(m_dialogs);
    }
    // Only the window goes here; m_dialogs stays until the next init() replaces it.
    void cleanup() { m_form.reset(); }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("text"); // a pattern the text must match
        // The pattern "^$" demands an empty text: a plain run has nothing to print.
        QTest::newRow("nothing") << QStringList{"quillon"} << Action::Run << QString() << "^$";
        QTest::newRow("a file") << QStringList{"quillon", "a/Pkg.bpl"} << Action::Run << "a/Pkg.bpl"
                                << "^$";
        // After "--" a leading dash no longer marks an option, so "-x.bpl" comes back as the file.
        QTest::newRow("a file named like an option")
            << QStringList{"quillon", "--", "-x.bpl"} << Action::Run << "-x.bpl"
            << "^$";
        QTest::newRow("--help") << QStringList{"quillon", "--help"} << Action::Help << QString()
                                << "^Usage: quillon \\[options\\] \\[FILE\\]\n.*--version.*\nArguments:\n  FILE ";
        // Help wins over a file given with it, and the file is then not reported: the empty file
        // column demands an empty optional.
        QTest::newRow("-h with a file") << QStringList{"quillon", "Pkg.bpl", "-h"} << Action::Help << QString()
                                        << "^Usage: ";
        QTest::newRow("--version") << QStringList{"quillon", "--version"} << Action::Version << QString()
                                   << "^quillon \\d+\\.\\d+\\.\\d+\n$";
        QTest::newRow("an unknown option") << QStringList{"quillon", "--bogus"} << Action::Error << QString()
                                           << "^quillon: .*'bogus'.*\nTry 'quillon --help'";
        // "-style" takes a value and "-reverse" takes none. If "fusion" were counted as a file,
        // this row would end as "two files" does, with an error.
        QTest::newRow("Qt's own options pass")
            << QStringList{"quillon", "-style", "fusion", "-reverse", "Pkg.bpl"} << Action::Run << "Pkg.bpl"
            << "^$";
        QTest::newRow("two files") << QStringList{"quillon", "a.bpl", "b.bpl"} << Action::Error << QString()
                                   << "^quillon: one file at most";
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Action, action);
        QFETCH(QString, file);
        QFETCH(QString, text);
        const StartupOptions o = parseStartupOptions(arguments);
        QCOMPARE(o.action, action);
        QCOMPARE(o.file.value_or(QString()), file);
        // value_or() above turns a missing file into an empty string. This line tells the two
        // apart: without a file the optional itself must be empty.
        QCOMPARE(o.file.has_value(), !file.isEmpty());
        // With this option ".*" also crosses line ends, so one pattern can check the usage line,
        // an option further down and the arguments section in that order. "^" still matches at the
        // start of the whole text alone.
        QVERIFY2(QRegularExpression(text, QRegularExpression::DotMatchesEverythingOption).match(o.text).hasMatch(),
                 qPrintable(o.text));
        // A usage error exits with 2; running, help and version carry 0.
        QCOMPARE(o.exitCode, action == Action::Error ? 2 : 0);
    }

    // The answers that end the program come before the application
    // object, which would abort without a display.
    void answersWithoutDisplay_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("output");
        QTest::newRow("help") << "--help"
                              << "Usage: quillon [options] [FILE]\n";
        QTest::newRow("version") << "--version"
                                 << "quillon ";
    }
    void answersWithoutDisplay()
    {
        QFETCH(QString, option);
        QFETCH(QString, output);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child inherits the rest of the environment but none of the three variables through
        // which it could find a platform or display. The test run itself may have them set.
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QLatin1String(name));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(QUILLON_GUI), {option});
        // Also false when the program cannot be started, so a wrong path fails here and not in the
        // output check.
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        // Only the start is compared, so the version row needs no change when the number does. The
        // error stream is shown on failure because a failed start explains itself there.
        QVERIFY2(QString::fromLocal8Bit(program.readAllStandardOutput()).startsWith(output),
                 program.readAllStandardError().constData());
    }

    void fileArgumentOpensOnGeneralInfo()
    {
        // The path goes through the parser first, so this covers the way from argument to loaded
        // package, not the window alone.
        const StartupOptions o = parseStartupOptions({"quillon", kFixtures + "/DemoCtl70.bpl"});
        QVERIFY(o.file);
        m_form->openAtStart(*o.file);
        // Checked before any event has run: the page is chosen at once, while the load may come
        // later. That is why the next check waits with QTRY_COMPARE.
        QCOMPARE(page(), pageOf<GeneralInfoPage>(*m_form));
        QTRY_COMPARE(description(), QStringLiteral("Demo Controls"));
        QCOMPARE(pageOf<GeneralInfoPage>(*m_form)->FileNameEdit->text(), kFixtures + "/DemoCtl70.bpl");
        QVERIFY(pageOf<GeneralInfoPage>(*m_form)->RequireListBox->count() > 0);
        QVERIFY(m_dialogs->errors.isEmpty());
    }

    // A file that does not load is reported once the window runs, not
    // before it is there.
    void badFileArgumentReportsAfterStart()
    {
        m_form->openAtStart(kFixtures + "/Plain.dll");
        // No event is processed between the call and this check, so an error reported from inside
        // openAtStart would show here.
        QVERIFY(m_dialogs->errors.isEmpty());
        // Waits for the event loop to bring the report. Comparing the whole list also rules out a
        // second report.
        QTRY_COMPARE(m_dialogs->errors, QStringList{"Invalid package file '" + kFixtures + "/Plain.dll'"});
        QCOMPARE(page(), pageOf<GeneralInfoPage>(*m_form));
    }

    // A compiled package is not loaded but shown on the Units page; the
    // next "Extract from DCP" (and only the next) proposes it, by its whole path even when it came
    // relative to the folder the program started in.
    void compiledPackageIsProposedToExtract()
    {
        const QString start = QDir::currentPath();
        // The current folder belongs to the whole process. The guard puts it back even when a
        // failing check returns early, so later tests do not run in the fixtures folder.
        const auto back = qScopeGuard([&] { QDir::setCurrent(start); });
        QVERIFY(QDir::setCurrent(kFixtures));
        m_form->openAtStart(QStringLiteral("dpk/DemoCtl70.dcp"));
        // Lets the deferred part of the opening run while the relative path still resolves. The
        // folder then changes back, so the checks below pass only if the full path was kept.
        QCoreApplication::processEvents();
        QVERIFY(QDir::setCurrent(start));

        // It opens on the Units page.
        QCOMPARE(page(), pageOf<UnitsPage>(*m_form));
        QCOMPARE(pageOf<UnitsPage>(*m_form)->UnitFileEdit->text(), kFixtures + "/dpk/DemoCtl70.dcp");
        QVERIFY(!m_form->session().package());
        QVERIFY(pageOf<GeneralInfoPage>(*m_form)->FileNameEdit->text().isEmpty());
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join('|')));
        QPushButton* extract = pageOf<GeneralInfoPage>(*m_form)->DPKFromDCPBtn;

        // No answer is queued, which counts as a cancel, yet the request is recorded. Cancelling
        // still uses up the proposal, as the second click shows.
        QTest::mouseClick(extract, Qt::LeftButton); // the dialog is cancelled
        QTest::mouseClick(extract, Qt::LeftButton);
        QCOMPARE(m_dialogs->fileRequests.size(), size_t(2));
        QCOMPARE(m_dialogs->fileRequests[0].fileName, kFixtures + "/dpk/DemoCtl70.dcp");
        QCOMPARE(m_dialogs->fileRequests[0].initialDir, kFixtures + "/dpk");
        // The second request falls back to the plain ".DCP", the name proposed when no compiled
        // package is waiting.
        QCOMPARE(m_dialogs->fileRequests[1].fileName, QStringLiteral(".DCP"));
    }

    void drops_data()
    {
        QTest::addColumn<QString>("target"); // "" for the window itself
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("loaded"); // the description shown after
        const QUrl package = fileUrl(kFixtures + "/DemoCtl70.bpl");
        const QUrl other = fileUrl(kFixtures + "/DemoPkg.dpl");
        QTest::newRow("on the window") << "" << QList<QUrl>{package} << true << "Demo Controls";
        QTest::newRow("on the file name box") << "FileNameEdit" << QList<QUrl>{package} << true << "Demo Controls";
        QTest::newRow("on another text box") << "LibPathEdit" << QList<QUrl>{package} << true << "Demo Controls";
        // The two packages have different descriptions. If the last one won, or both were loaded
        // in turn, the box would end with "Demo Controls".
        QTest::newRow("several: the first") << "" << QList<QUrl>{other, package} << true << "Demo Components";
        // The first local file is taken, not the first address: the web address is passed over and
        // does not spoil the drop.
        QTest::newRow("a web address first")
            << "" << QList<QUrl>{QUrl("https://example.com/a.bpl"), package} << true << "Demo Controls";
        QTest::newRow("only a web address") << "" << QList<QUrl>{QUrl("https://example.com/a.bpl")} << false << "";
        QTest::newRow("no address") << "" << QList<QUrl>{} << false << "";
    }
    void drops()
    {
        QFETCH(QString, target);
        QFETCH(QList<QUrl>, urls);
        QFETCH(bool, taken);
        QFETCH(QString, loaded);
        // Starts on a page other than General Info, so that finding General Info in front
        // afterwards proves the drop switched to it.
        m_form->setActivePage(pageOf<SystemPage>(*m_form));
        // The target column holds an object name, looked up through the whole window.
        QWidget* to = target.isEmpty() ? m_form.get() : m_form->findChild<QWidget*>(target);
        QVERIFY(to);
        QMimeData data;
        // Text rides along with the addresses because a text box would take it by itself. In the
        // rows without a local file it also shows that text alone does not make the window accept.
        data.setText(QStringLiteral("some text"));
        // With an empty list the data keeps no address format at all, which is the case "no
        // address" is about.
        if (!urls.isEmpty())
            data.setUrls(urls);
        Qt::DropAction action = Qt::IgnoreAction;
        QCOMPARE(dragAndDrop(to, data, &action), taken);
        // In the refused rows the expected text is empty: nothing was loaded.
        QCOMPARE(description(), loaded);
        if (taken) {
            QCOMPARE(page(), pageOf<GeneralInfoPage>(*m_form));
            // Copied, never moved: the source keeps its file.
            QCOMPARE(action, Qt::CopyAction);
        }
        // A text box's own text is the user's; a file dropped on it is not
        // written into it.
        if (auto* edit = qobject_cast<QLineEdit*>(to))
            QVERIFY(!edit->text().contains(QStringLiteral("file:")));
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join('|')));
    }

    void droppedCompiledPackageIsProposed()
    {
        QMimeData data;
        data.setUrls({fileUrl(kFixtures + "/dpk/DemoPkg.dcp")});
        QVERIFY(dragAndDrop(m_form.get(), data));
        QVERIFY(!m_form->session().package());
        // The drop only sets the proposal; the file name reaches the dialog with this click.
        QTest::mouseClick(pageOf<GeneralInfoPage>(*m_form)->DPKFromDCPBtn, Qt::LeftButton);
        QCOMPARE(m_dialogs->fileRequests.size(), size_t(1));
        QCOMPARE(m_dialogs->fileRequests[0].fileName, kFixtures + "/dpk/DemoPkg.dcp");
    }

    // The default package's box takes a dropped file as its text.
    void defaultPackageBoxKeepsItsDrop()
    {
        // The drag is sent to the inner line edit, the widget that would lie under the mouse.
        QLineEdit* box = pageOf<SystemPage>(*m_form)->DefPackFilenameEdit->lineEdit();
        QMimeData data;
        data.setUrls({fileUrl(kFixtures + "/DemoCtl70.bpl")});
        QVERIFY(dragAndDrop(box, data));
        QVERIFY(!m_form->session().package());
        QVERIFY2(box->text().contains(QStringLiteral("DemoCtl70.bpl")), qPrintable(box->text()));
        // Nothing here chose a page, so the window must still show the one it started on. A drop
        // handled as "open this package" would have moved it to General Info.
        QCOMPARE(page(), pageOf<AboutPage>(*m_form));
    }

    // A name that is not UTF-8 ("Caf\xE9.dpl", Latin-1) arrives whole from
    // the command line and from a drop.
    void fileNamedOutsideUtf8_data()
    {
        QTest::addColumn<bool>("dropped");
        QTest::newRow("command line") << false;
        QTest::newRow("drop") << true;
    }
    void fileNamedOutsideUtf8()
    {
        QFETCH(bool, dropped);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Two files whose names differ only in that byte: a lossy
        // conversion of the name could not tell them apart.
        const std::string file = dir.path().toStdString() + "/Caf\xE9.dpl";
        // The dot after the escape matters: a hex escape takes in every hex digit that follows it,
        // and "." ends it after E8.
        const std::string twin = dir.path().toStdString() + "/Caf\xE8.dpl";
        // Removes the files by their raw bytes. Declared after dir, the guard runs before dir's
        // destructor, which then finds the folder empty.
        const auto removeFiles = qScopeGuard([&] {
            std::remove(file.c_str());
            std::remove(twin.c_str());
        });
        for (const std::string& name : {file, twin}) {
            QFile in(kFixtures + "/DemoPkg.dpl");
            QVERIFY(in.open(QIODevice::ReadOnly));
            const QByteArray bytes = in.readAll();
            // Written through the C library because its name is plain bytes; QFile would take the
            // name as a QString and encode it anew.
            std::FILE* out = std::fopen(name.c_str(), "wb");
            QVERIFY(out);
            QCOMPARE(std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out), size_t(bytes.size()));
            std::fclose(out);
        }
        if (dropped) {
            QUrl url;
            url.setScheme(QStringLiteral("file"));
            // Built by hand, since fromLocalFile() takes a QString and the byte is not valid
            // UTF-8. Percent encoding turns E9 into "%E9" and leaves "/" alone, so the path ends
            // in "/Caf%E9.dpl", pure ASCII. StrictMode reads the percent signs as encoding and not
            // as characters of the name.
            url.setPath(QString::fromLatin1(QByteArray::fromStdString(file).toPercentEncoding("/")), QUrl::StrictMode);
            QMimeData data;
            data.setUrls({url});
            QVERIFY(dragAndDrop(m_form.get(), data));
        } else {
            // Laid out as main() gets it, program name first, so the raw bytes pass through the
            // program's own conversion.
            const char* argv[] = {"quillon", file.c_str()};
            const StartupOptions o = parseStartupOptions(commandLineArguments(2, argv));
            QVERIFY(o.file);
            m_form->openAtStart(*o.file);
            QCoreApplication::processEvents();
        }
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join('|')));
        // Compared byte for byte. Both files have the same content, so the description below could
        // not tell that the twin was opened.
        QCOMPARE(m_form->session().fileName(), file);
        QCOMPARE(description(), QStringLiteral("Demo Components"));
    }
};

// Makes a QApplication, which the widgets need. The moc include after it belongs to every source
// file that defines a Q_OBJECT class itself.
QTEST_MAIN(TestOpenFile)
#include "tst_openfile.moc"
