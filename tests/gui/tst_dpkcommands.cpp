// The package source commands without widgets (dialog proposals, the
// current-folder rule, "View"), opening a source file in the editor, and
// quillon-cli dpk. Writing the file safely is tested in tst_safewrite.

#include "dpk/DpkWriter.h"
#include "gui/SourceCommands.h"
#include "platform/DesktopLauncher.h"
#include "support/TestFiles.h"
#include "util/Error.h"
#include "util/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace quillon;
using namespace quillon::gui;

namespace {

using test::readAll;
using test::writeAll;

// The root of all fixtures; the package source files and their golden copies lie in its "dpk"
// folder.
const QString Fixtures = QStringLiteral(QUILLON_FIXTURES_DIR);

// The lines from the package line on (the header holds the date and time).
QByteArray body(const QByteArray& text)
{
    // Each round moves at behind the next line end, so after seven rounds the text starts with the
    // eighth line. Golden files and results go through the same cut, which makes them comparable
    // although their headers differ.
    qsizetype at = 0;
    for (int i = 0; i < 7 && at >= 0; ++i)
        at = text.indexOf("\r\n", at) + 2;
    return text.mid(at);
}

// Hidden entries are listed too, so a temporary file left behind by a write would show up in the
// comparisons. The list is sorted by name and so does not depend on the disk's order.
QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Only the program's own Error is turned into text. When nothing is thrown the result is "<no
// error>", which matches none of the expected messages, so a missing failure makes the comparison
// fail.
std::string errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "<no error>";
}

// Answers the dialogs from queues and records what was asked.
struct ScriptedHost : DpkCommandHost {
    // An entry without a value is a cancelled dialog. Running out of entries counts the same, so a
    // test that expects a cancel can leave the queue empty.
    std::deque<std::optional<std::string>> files;
    std::deque<bool> confirms;
    QStringList asked;   // "DialogName: proposal"
    QStringList folders; // the folder each dialog started in
    QStringList warnings;

    std::optional<std::string> askFile(const DpkDialogSettings& dialog, const std::string& proposal,
                                       const std::string& folder) override
    {
        // Recorded before the answer is looked up, so cancelled dialogs appear in the lists as
        // well.
        asked << QString::fromUtf8(dialog.name) + ": " + QString::fromStdString(proposal);
        folders << QString::fromStdString(folder);
        if (files.empty())
            return std::nullopt;
        auto a = files.front();
        files.pop_front();
        return a;
    }
    bool confirmWarning(const std::string& text) override
    {
        warnings << QString::fromStdString(text);
        // With nothing queued the answer is No, which ends the command after the warning.
        if (confirms.empty())
            return false;
        const bool a = confirms.front();
        confirms.pop_front();
        return a;
    }
};

// Records every program start and answers with the results given (true
// when the queue is empty).
struct StarterLog {
    // The bar between the parts shows where one argument ends, so a file name with spaces can be
    // told from several arguments.
    QStringList calls; // "program|arg|arg"
    std::deque<bool> results;
    ProcessStarter previous;

    StarterLog()
    {
        // setProcessStarter hands back the starter it replaces, which the destructor puts in
        // again. The lambda uses this object, so it must not stay installed after the log is gone.
        // The folder passed as third parameter is not recorded.
        previous = setProcessStarter([this](const QString& program, const QStringList& args, const QString&) {
            calls << (QStringList{program} + args).join('|');
            if (results.empty())
                return true;
            const bool r = results.front();
            results.pop_front();
            return r;
        });
    }
    ~StarterLog() { setProcessStarter(previous); }
};

// The current folder belongs to the whole process, so a change would leak into the next test. The
// folder is saved on construction, so the guard must be made before any setCurrent. It also
// belongs after the QTemporaryDir: destroyed first, it leaves the folder before that is removed.
struct CurrentFolderGuard {
    QString saved = QDir::currentPath();
    ~CurrentFolderGuard() { QDir::setCurrent(saved); }
};

// These values have to agree with DemoPkg-dpl.dpk.golden, against which the result is compared, so
// the two must be changed together.
DplSourceInputs demoInputs(const std::string& fileName)
{
    DplSourceInputs in;
    in.sourceFileName = fileName;
    in.baseAddress = 0x51F00000;
    in.description = "Demo Components";
    in.designOnly = true;
    in.requiredPackages = {"vcl30"};
    in.containedUnits = {"DemoEdit", "DemoReg"};
    return in;
}

// An exit code of -1 stands for a program that crashed; no test expects it, so a crash fails every
// comparison of the code.
struct CliRun {
    int exitCode = -1;
    QByteArray out, err;
};

CliRun cli(const QStringList& args, const QString& workDir = {})
{
    QProcess p;
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    // The arguments go over as a list without a shell, so names with spaces need no quoting.
    p.start(QStringLiteral(QUILLON_CLI), QStringList{"dpk"} + args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

} // namespace

// There is no common setup. Each test makes the temporary folder, scripted host, starter log and
// folder guard it needs, so none of them depends on another.
class TestDpkCommands : public QObject {
    Q_OBJECT

private slots:
    void dialogSettings();
    void proposals_data();
    void proposals();
    void extractFromDcp();
    void extractFromDcpCancelled();
    void extractFromDpl();
    void extractFailuresWriteNothing();
    void viewFindsFileInCurrentFolder();
    void viewLocatesMissingFile();
    void viewMatchesNameIgnoringCase_data();
    void viewMatchesNameIgnoringCase();
    void editorThatCannotStart();
    void otherProgramsGetOneArgument();
    void cliFromDcp();
    void cliFromDpl();
    void cliErrors_data();
    void cliErrors();
};

void TestDpkCommands::dialogSettings()
{
    QCOMPARE(QString::fromUtf8(DPKSaveDialog.title), QStringLiteral("Save Package Source File..."));
    QCOMPARE(QString::fromUtf8(DPKSaveDialog.filter), QStringLiteral("Package Source (*.DPK)|*.DPK"));
    // Saving may name a new file but asks before replacing one. Opening is the other way round:
    // the file has to exist and there is nothing to replace.
    QVERIFY(DPKSaveDialog.overwritePrompt && !DPKSaveDialog.mustExist);
    QCOMPARE(QString::fromUtf8(DCPOpenDialog.title), QStringLiteral("Select Source DCP..."));
    QCOMPARE(QString::fromUtf8(DCPOpenDialog.filter), QStringLiteral("Compiled Package (*.DCP)|*.DCP"));
    QVERIFY(DCPOpenDialog.mustExist && !DCPOpenDialog.overwritePrompt);
    QCOMPARE(QString::fromUtf8(DPKOpenDialog.title), QStringLiteral(""));
    QCOMPARE(QString::fromUtf8(DPKOpenDialog.filter), QStringLiteral("Package Source (*.DPK)|*.dpk"));
    QCOMPARE(QString::fromUtf8(DPKOpenDialog.initialFileName), QStringLiteral("*.dpk"));
    QVERIFY(DPKOpenDialog.mustExist);
    QCOMPARE(locateQuestion("DemoPkg.dpk"), std::string("File DemoPkg.dpk not found. Would you locate it?"));
    QCOMPARE(overwriteQuestion("/src/DemoPkg.dpk"),
             std::string("/src/DemoPkg.dpk already exists.\nDo you want to replace it?"));
}

void TestDpkCommands::proposals_data()
{
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<QString>("dpl");  // save proposal of "Extract from DPL"
    QTest::addColumn<QString>("dcp");  // open proposal of "Extract from DCP"
    // The proposals end in upper case while "View" looks for lower case. A source saved under its
    // proposed name is therefore found only because "View" ignores case.
    QTest::addColumn<QString>("view"); // the file "View" looks for
    // A backslash ends a folder here just as a slash does in the last row, since packages carry
    // Windows paths.
    QTest::newRow("Windows path") << "C:\\Windows\\System\\DemoPkg.dpl"
                                  << "DemoPkg.DPK"
                                  << "DemoPkg.DCP"
                                  << "DemoPkg.dpk";
    QTest::newRow("nothing loaded") << ""
                                    << ".DPK"
                                    << ".DCP"
                                    << ".dpk";
    // Only the last extension is replaced, so the dot inside the name stays: "My.Pkg.dpl" gives
    // "My.Pkg.DPK".
    QTest::newRow("dotted name") << "/home/me/My.Pkg.dpl"
                                 << "My.Pkg.DPK"
                                 << "My.Pkg.DCP"
                                 << "My.Pkg.dpk";
}

void TestDpkCommands::proposals()
{
    QFETCH(QString, loaded);
    QFETCH(QString, dpl);
    QFETCH(QString, dcp);
    QFETCH(QString, view);
    QCOMPARE(QString::fromStdString(proposeDpkForDpl(loaded.toStdString())), dpl);
    QCOMPARE(QString::fromStdString(proposeDcpForDcp(loaded.toStdString())), dcp);
    QCOMPARE(QString::fromStdString(dpkViewFileName(loaded.toStdString())), view);
    // The save proposal follows the compiled package that was chosen, whatever package is loaded.
    QCOMPARE(proposeDpkForDcp("C:\\Lib\\Other.dcp"), std::string("Other.DPK"));
}

void TestDpkCommands::extractFromDcp()
{
    QTemporaryDir lib, src;
    QVERIFY(lib.isValid() && src.isValid());
    CurrentFolderGuard guard;
    const QString dcp = lib.filePath("DemoPkg.dcp");
    QVERIFY(QFile::copy(Fixtures + "/dpk/DemoPkg.dcp", dcp));
    const QString out = src.filePath("Saved.dpk");

    ScriptedHost host;
    // The answers are used in order: first the compiled package to open, then the file to save.
    host.files = {dcp.toStdString(), out.toStdString()};
    DpkCommands commands(host);
    QCOMPARE(commands.extractFromDcp(""), DpkCommandOutcome::Written);
    QCOMPARE(host.asked, (QStringList{"DCPOpenDialog: .DCP", "DPKSaveDialog: DemoPkg.DPK"}));

    QByteArray want = body(readAll(Fixtures + "/dpk/DemoPkg-dcp.dpk.golden"));
    // The package line takes the name of the saved file, Saved.dpk, and not that of the compiled
    // package.
    want.replace("package DemoPkg;", "package Saved;");
    const QByteArray written = readAll(out);
    QCOMPARE(body(written), want);
    // This line belongs to the header that body() cuts off, so it is looked for in the whole text.
    QVERIFY(written.contains("// Source File : " + dcp.toUtf8() + "\r\n"));
    // The current folder stays; the save dialog started in the folder of
    // the compiled package chosen before it.
    QCOMPARE(QDir::currentPath(), guard.saved);
    QCOMPARE(host.folders, (QStringList{QString(), QFileInfo(dcp).absolutePath()}));
    QCOMPARE(filesIn(src.path()), QStringList{"Saved.dpk"});
}

void TestDpkCommands::extractFromDcpCancelled()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    CurrentFolderGuard guard;
    ScriptedHost host;
    DpkCommands commands(host);
    // Cancelled at the open dialog.
    QCOMPARE(commands.extractFromDcp("/lib/DemoPkg.dpl"), DpkCommandOutcome::Cancelled);
    QCOMPARE(host.asked, QStringList{"DCPOpenDialog: DemoPkg.DCP"});
    // Cancelled at the save dialog: the compiled package is not read (it
    // does not even exist), nothing is written.
    host.files = {dir.filePath("Nowhere.dcp").toStdString(), std::nullopt};
    QCOMPARE(commands.extractFromDcp(""), DpkCommandOutcome::Cancelled);
    // The host keeps recording over both calls, so only the last entry belongs to this one. Its
    // name comes from the file just chosen, as no package is loaded.
    QCOMPARE(host.asked.last(), QStringLiteral("DPKSaveDialog: Nowhere.DPK"));
    QVERIFY(filesIn(dir.path()).isEmpty());
}

void TestDpkCommands::extractFromDpl()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    CurrentFolderGuard guard;
    const std::string loaded = "C:\\Components\\DemoPkg.dpl";
    ScriptedHost host;
    DpkCommands commands(host);
    int built = 0;
    // The inputs are passed as a function so that the command can ask for them only when it needs
    // them; the counter shows whether it did.
    const auto inputs = [&] {
        ++built;
        return demoInputs(loaded);
    };

    QCOMPARE(commands.extractFromPackage(loaded, inputs), DpkCommandOutcome::Cancelled);
    QCOMPARE(built, 0); // nothing listed or built for a cancelled dialog

    const QString out = dir.filePath("DemoPkg.dpk");
    // The old content is longer than the new source, so a write that did not cut the file would
    // leave a tail of "x" and fail the comparison.
    writeAll(out, QByteArray(4000, 'x')); // an old, longer file
    host.files = {out.toStdString()};
    QCOMPARE(commands.extractFromPackage(loaded, inputs), DpkCommandOutcome::Written);
    QCOMPARE(built, 1);
    // Two entries, because the cancelled first call had also asked.
    QCOMPARE(host.asked, (QStringList{"DPKSaveDialog: DemoPkg.DPK", "DPKSaveDialog: DemoPkg.DPK"}));
    QCOMPARE(body(readAll(out)), body(readAll(Fixtures + "/dpk/DemoPkg-dpl.dpk.golden")));
    QCOMPARE(QDir::currentPath(), guard.saved);
}

void TestDpkCommands::extractFailuresWriteNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    CurrentFolderGuard guard;
    ScriptedHost host;
    DpkCommands commands(host);

    // A folder of the chosen name.
    const QString folder = dir.filePath("Taken.dpk");
    QVERIFY(QDir().mkdir(folder));
    host.files = {folder.toStdString()};
    QCOMPARE(
        errorOf([&] { commands.extractFromPackage("/x/DemoPkg.dpl", [] { return demoInputs("/x/DemoPkg.dpl"); }); }),
        "Cannot create file " + folder.toStdString());
    // The folder standing in the way must still be a folder after the refusal, neither removed nor
    // replaced.
    QVERIFY(QFileInfo(folder).isDir());

    // A compiled package that went away between the dialogs.
    const QString out = dir.filePath("Out.dpk");
    // Both dialogs are answered here, so the failure comes from reading the compiled package. It
    // has to happen before Out.dpk is created.
    host.files = {dir.filePath("Gone.dcp").toStdString(), out.toStdString()};
    QCOMPARE(errorOf([&] { commands.extractFromDcp(""); }),
             "Cannot open file " + dir.filePath("Gone.dcp").toStdString());
    // Only the folder from the first part is left: there is no Out.dpk and no temporary file from
    // either attempt.
    QCOMPARE(filesIn(dir.path()), QStringList{"Taken.dpk"});
}

void TestDpkCommands::viewFindsFileInCurrentFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    CurrentFolderGuard guard;
    // Stands in for the real starter, so the tests open no editor on the desktop.
    StarterLog starts;
    ScriptedHost host;
    DpkCommands commands(host);
    const std::string loaded = "C:\\Windows\\System\\DemoPkg.dpl";

    // Extracting leaves the current folder where the source was saved, so
    // "View" finds it there without asking.
    const QString out = dir.filePath("DemoPkg.dpk");
    host.files = {out.toStdString()};
    QCOMPARE(commands.extractFromPackage(loaded, [&] { return demoInputs(loaded); }), DpkCommandOutcome::Written);
    // The same DpkCommands object serves both calls and has to remember the folder of the saved
    // file: this test does not set the process's current folder, and extractFromDpl shows that
    // extracting leaves it alone.
    QCOMPARE(commands.viewSource(loaded), DpkCommandOutcome::Opened);
    QVERIFY(host.warnings.isEmpty());
    QCOMPARE(starts.calls, QStringList{"xdg-open|" + QFileInfo(out).absoluteFilePath()});
}

void TestDpkCommands::viewLocatesMissingFile()
{
    QTemporaryDir dir, other;
    QVERIFY(dir.isValid() && other.isValid());
    CurrentFolderGuard guard;
    QVERIFY(QDir::setCurrent(dir.path()));
    StarterLog starts;
    ScriptedHost host;
    DpkCommands commands(host);
    const std::string loaded = "/pkgs/DemoPkg.dpl";
    // A folder of that name does not count as the file.
    QVERIFY(QDir().mkdir(dir.filePath("DemoPkg.dpk")));

    // Not OK: nothing else happens.
    QCOMPARE(commands.viewSource(loaded), DpkCommandOutcome::Cancelled);
    QCOMPARE(host.warnings, QStringList{"File DemoPkg.dpk not found. Would you locate it?"});
    // After a No to the warning, no open dialog may appear.
    QVERIFY(host.asked.isEmpty());

    // OK, then a file chosen in the open dialog.
    const QString chosen = other.filePath("Elsewhere.dpk");
    writeAll(chosen, "package Elsewhere;\r\n");
    // The queues cover two calls of "View": both warnings get a Yes, then the first dialog gets a
    // file and the second is cancelled.
    host.confirms = {true, true};
    host.files = {chosen.toStdString(), std::nullopt};
    QCOMPARE(commands.viewSource(loaded), DpkCommandOutcome::Opened);
    QCOMPARE(starts.calls, QStringList{"xdg-open|" + chosen});
    // Picking a file in another folder does not move the current folder. The next call again finds
    // no DemoPkg.dpk there and has to ask once more.
    QCOMPARE(QDir::currentPath(), dir.path());

    // The open dialog starts from the file chosen last; cancelling it opens
    // nothing.
    QCOMPARE(commands.viewSource(loaded), DpkCommandOutcome::Cancelled);
    QCOMPARE(host.asked, (QStringList{"DPKOpenDialog: *.dpk", "DPKOpenDialog: " + chosen}));
    QCOMPARE(host.folders.last(), other.path());
    // Still the single start from the call before; the cancelled dialog adds none.
    QCOMPARE(starts.calls.size(), 1);
}

void TestDpkCommands::viewMatchesNameIgnoringCase_data()
{
    // Names are kept as bytes, because a QString cannot hold the ones that are not valid UTF-8
    // unchanged.
    QTest::addColumn<QByteArray>("loaded");
    QTest::addColumn<QByteArrayList>("entries"); // of the current folder; a final "/" makes a folder
    QTest::addColumn<QByteArray>("opened");      // empty: not found, the warning shows
    QTest::newRow("saved under the proposed name")
        << QByteArray("/pkgs/DemoPkg.dpl") << QByteArrayList{"DemoPkg.DPK"} << QByteArray("DemoPkg.DPK");
    // "DEMOPKG.DPK" comes earlier in byte order, yet the exact name wins over it.
    QTest::newRow("exact name first") << QByteArray("/pkgs/DemoPkg.dpl")
                                      << QByteArrayList{"DEMOPKG.DPK", "DemoPkg.dpk", "demopkg.dpk"}
                                      << QByteArray("DemoPkg.dpk");
    // The second byte decides between the two names with a capital D: "E" is 0x45 and "e" is 0x65,
    // so DEMOPKG.dpk comes before DemoPkg.DPK. The name with a small "d" (0x64) comes last.
    QTest::newRow("several, first in byte order")
        << QByteArray("/pkgs/DemoPkg.dpl") << QByteArrayList{"demopkg.DPK", "DemoPkg.DPK", "DEMOPKG.dpk"}
        << QByteArray("DEMOPKG.dpk");
    QTest::newRow("folder does not count")
        << QByteArray("/pkgs/DemoPkg.dpl") << QByteArrayList{"DEMOPKG.DPK/", "DemoPkg.dpk.bak"} << QByteArray();
    // The capital and small letters differ in their second byte, 0x89 against 0xC3 0xA9's 0xA9, so
    // a comparison that folds only ASCII would miss the file.
    QTest::newRow("letters beyond ASCII")
        << QByteArray("/pkgs/\xC3\xA9t\xC3\xA9.dpl") << QByteArrayList{"\xC3\x89T\xC3\x89.DPK"}
        << QByteArray("\xC3\x89T\xC3\x89.DPK");
    // The lone byte 0xE9 cannot be decoded and must match itself, while the ASCII letters around
    // it still match in either case.
    QTest::newRow("byte outside UTF-8, other case")
        << QByteArray("/pkgs/Caf\xE9.dpl") << QByteArrayList{"CAF\xE9.DPK"} << QByteArray("CAF\xE9.DPK");
    // The second entry holds the encoded replacement character U+FFFD. A comparison that first
    // decoded the bad byte into that character would take this file for the wanted one.
    QTest::newRow("other byte outside UTF-8")
        << QByteArray("/pkgs/Caf\xE9.dpl") << QByteArrayList{"Caf\xE8.dpk", "Caf\xEF\xBF\xBD.dpk"} << QByteArray();
}

void TestDpkCommands::viewMatchesNameIgnoringCase()
{
    QFETCH(QByteArray, loaded);
    QFETCH(QByteArrayList, entries);
    QFETCH(QByteArray, opened);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    CurrentFolderGuard guard;
    QVERIFY(QDir::setCurrent(dir.path()));
    // Qt does not see names that are not UTF-8, so the folder cannot remove them.
    const auto removeEntries = qScopeGuard([&] {
        // The names are relative, so this must run while the test's folder is still current.
        // Declared after the guard and the temporary folder, it runs before both of them are
        // undone.
        for (const QByteArray& e : entries)
            e.endsWith('/') ? ::rmdir(e.constData()) : std::remove(e.constData());
    });
    for (const QByteArray& e : entries) {
        if (e.endsWith('/')) {
            QCOMPARE(::mkdir(e.constData(), 0700), 0);
        } else {
            // The C functions take the bytes as they are, whereas QFile would pass the name
            // through a QString and change it.
            std::FILE* f = std::fopen(e.constData(), "w");
            QVERIFY(f);
            std::fclose(f);
        }
    }
    StarterLog starts;
    ScriptedHost host;
    DpkCommands commands(host);
    const DpkCommandOutcome outcome = commands.viewSource(loaded.toStdString());
    if (opened.isEmpty()) {
        QCOMPARE(outcome, DpkCommandOutcome::Cancelled);
        QCOMPARE(host.warnings.size(), 1);
        QVERIFY(starts.calls.isEmpty());
    } else {
        QCOMPARE(outcome, DpkCommandOutcome::Opened);
        QVERIFY(host.warnings.isEmpty());
        // The starter log holds QStrings, so the opened name is compared through lastFile(), which
        // still has the original bytes.
        QCOMPARE(QByteArray::fromStdString(commands.lastFile()), opened);
    }
}

void TestDpkCommands::editorThatCannotStart()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    CurrentFolderGuard guard;
    QVERIFY(QDir::setCurrent(dir.path()));
    writeAll(dir.filePath("-rf.dpk"), "x");
    StarterLog starts;
    // One refusal for each of the two openers, so that neither succeeds.
    starts.results = {false, false};
    ScriptedHost host;
    DpkCommands commands(host);
    // Both openers are tried with the absolute name (so a leading "-" is no
    // option); the failure comes back, nothing is shown.
    QCOMPARE(commands.viewSource("-rf.dpl"), DpkCommandOutcome::NotOpened);
    const QString abs = dir.filePath("-rf.dpk");
    QCOMPARE(starts.calls, (QStringList{"xdg-open|" + abs, "gio|open|" + abs}));
    QVERIFY(host.warnings.isEmpty());

    starts.calls.clear();
    starts.results = {false, true};
    // The first opener refuses and the second accepts: that counts as opened, after exactly two
    // starts.
    QVERIFY(openDpkInEditor("-rf.dpk"));
    QCOMPARE(starts.calls.size(), 2);
}

void TestDpkCommands::otherProgramsGetOneArgument()
{
    StarterLog starts;
    // The spaces and the semicolon stay inside one argument, as no shell takes the name apart.
    QVERIFY(startProgram("wordpad", "/tmp/My File; rm -rf x.dpk", "/tmp"));
    // A relative name is joined to the given folder, so "rel name.dpk" with "/srv" becomes
    // "/srv/rel name.dpk".
    QVERIFY(openWithDesktop("rel name.dpk", "/srv"));
    // An empty file name means no argument at all, not an empty one, hence the plain "true" in the
    // list.
    QVERIFY(startProgram("true", "", ""));
    QCOMPARE(starts.calls, (QStringList{"wordpad|/tmp/My File; rm -rf x.dpk", "xdg-open|/srv/rel name.dpk", "true"}));
    // Nothing to open: nothing is started.
    QVERIFY(!openWithDesktop(""));
    QCOMPARE(starts.calls.size(), 3);
}

void TestDpkCommands::cliFromDcp()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString dcp = Fixtures + "/dpk/DemoPkg.dcp";
    const QByteArray golden = body(readAll(Fixtures + "/dpk/DemoPkg-dcp.dpk.golden"));

    CliRun r = cli({dcp});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(body(r.out), golden);
    QVERIFY(r.out.contains("// Source File : " + dcp.toUtf8() + "\r\n"));
    QVERIFY(r.err.isEmpty());

    r = cli({dcp, "--name", "Other"});
    QCOMPARE(r.exitCode, 0);
    // replace changes the array it is called on, so it works on a copy and golden stays as it is
    // for the comparisons below.
    QCOMPARE(body(r.out), QByteArray(golden).replace("package DemoPkg;", "package Other;"));

    // Written to a file: the package line takes the output's name, stdout
    // stays empty.
    const QString out = dir.filePath("Fresh.dpk");
    r = cli({"-o", out, dcp});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.isEmpty());
    QCOMPARE(body(readAll(out)), QByteArray(golden).replace("package DemoPkg;", "package Fresh;"));
    // The file from the run before is replaced without a question, and --name takes precedence
    // over the name of the output file.
    r = cli({dcp, "-o", out, "--name", "Named"});
    QCOMPARE(body(readAll(out)), QByteArray(golden).replace("package DemoPkg;", "package Named;"));

    // A read-only target is refused and stays as it was.
    const QByteArray named = readAll(out);
    QCOMPARE(::chmod(out.toLocal8Bit().constData(), 0444), 0);
    r = cli({dcp, "-o", out});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, "Cannot create file " + out.toUtf8() + ".\n");
    QCOMPARE(readAll(out), named);
}

void TestDpkCommands::cliFromDpl()
{
    const CliRun r = cli({Fixtures + "/DemoPkg.dpl"});
    QCOMPARE(r.exitCode, 0);
    QByteArray want = body(readAll(Fixtures + "/dpk/DemoPkg-dpl.dpk.golden"));
    // The golden file comes from demoInputs, which sets only the design flag, so the second line
    // has to be added to the expected text.
    want.replace("{$DESIGNONLY}\r\n", "{$DESIGNONLY}\r\n{$RUNONLY}\r\n"); // the fixture is run-only too
    QCOMPARE(body(r.out), want);
}

void TestDpkCommands::cliErrors_data()
{
    QTest::addColumn<QStringList>("args");
    // The code is 1 when the work itself fails and 2 when the command line is wrong.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("stderrHas");
    QTest::newRow("missing compiled package")
        << QStringList{"Missing.dcp"} << 1 << QByteArray("Cannot open file Missing.dcp.\n");
    QTest::newRow("cannot create output") << QStringList{Fixtures + "/dpk/DemoPkg.dcp", "-o", "/nonexistent/dir/x.dpk"}
                                          << 1 << QByteArray("Cannot create file /nonexistent/dir/x.dpk.\n");
    QTest::newRow("not a package") << QStringList{Fixtures + "/Plain.dll"} << 1 << QByteArray("Invalid package file");
    // A new name is accepted for a compiled package, as cliFromDcp shows, but with a .dpl it
    // counts as wrong usage.
    QTest::newRow("--name for a package")
        << QStringList{Fixtures + "/DemoPkg.dpl", "--name", "X"} << 2 << QByteArray("Usage");
    QTest::newRow("no file") << QStringList{} << 2 << QByteArray("Usage");
    // x.dcp does not exist either. Getting the usage text and not "Cannot open file" shows that
    // the arguments are checked before any file is opened.
    QTest::newRow("-o without value") << QStringList{"x.dcp", "-o"} << 2 << QByteArray("Usage");
}

void TestDpkCommands::cliErrors()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, stderrHas);
    QTemporaryDir dir;
    // Run in an empty folder, so the relative name Missing.dcp is sure to be absent.
    const CliRun r = cli(args, dir.path());
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(r.err.contains(stderrHas), r.err.constData());
    // A failed run prints nothing to stdout, so output sent on to a file never holds half a source
    // mixed with messages.
    QVERIFY(r.out.isEmpty());
}

// A QCoreApplication is enough here, so these tests also run without a display.
QTEST_GUILESS_MAIN(TestDpkCommands)
#include "tst_dpkcommands.moc"
