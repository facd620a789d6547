// The dependency check over the generated family in fixtures/deps: where
// each required package is found (own folder, extra folders, the prefix's
// system folder for the package's platform, the IDE's folders), each file
// read once, and the problems of the set; then the command-line tool's
// three forms.

#include "deps/DependencyGraph.h"
#include "deps/DependencyResolver.h"
#include "support/CliRun.h"
#include "support/PeBuilder.h"
#include "support/ResourceFixtures.h"
#include "support/TempPrefix.h"
#include "util/PathText.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <filesystem>

using namespace quillon;
using namespace quillon::test;

namespace {

// The folder holding the fixture packages. It is given straight to the resolver as part of each
// root path, and resolve() expects it back unchanged as the first place searched, so it must be
// spelled as the resolver reports it.
const std::string kFamily = std::string(QUILLON_FIXTURES_DIR) + "/deps";
// Registry path the IDE rows of resolve() write under; the trailing backslash lets a subkey name
// be appended directly. It is the key of Delphi 3 while DepApp70 is a Delphi 7 package, so those
// rows also show that an IDE's folders are searched whatever compiler the package came from.
const std::string kIde = "Software\\Borland\\Delphi\\3.0\\";

std::string family(const std::string& name)
{
    return kFamily + "/" + name;
}

// Creates the target's parent folders first, so a test can name a path deep inside an empty
// prefix. These filesystem calls take no error_code: a failed copy throws instead of going on to a
// misleading comparison.
void copyFile(const std::string& from, const std::string& to)
{
    std::filesystem::create_directories(std::filesystem::path(to).parent_path());
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

// "name status file-name compiler" of each package, in report order.
QStringList packageRows(const DependencyReport& r)
{
    QStringList rows;
    for (const DependencyPackage& p : r.packages) {
        // The status is the one part that follows the name in every row; file and compiler are
        // left out when the report has none. A missing package gives "DepSys70.bpl missing", a
        // package without a known compiler "DepLoopB70.bpl found DepLoopB70.bpl".
        QString row = QString::fromStdString(p.name) + " " + dependencyStatusText(p.status);
        // Just the last path component goes into the row, so the same expected rows serve
        // whichever folder the file was found in. It is spelled as on disk, which shows
        // case-insensitive matches such as vcl30 found as VCL30.DPL.
        if (!p.file.empty())
            row += " " + QString::fromStdString(std::filesystem::path(p.file).filename().string());
        if (p.compiler)
            row += " " + QString::fromStdString(p.compiler->text);
        rows << row;
    }
    return rows;
}

// Turns positions in r.packages into names, keeping the order of the indices, so a wrong order in
// the report fails the comparison. The indices are not checked and must belong to the same report.
QString names(const DependencyReport& r, const std::vector<size_t>& indices)
{
    QStringList out;
    for (size_t i : indices)
        out << QString::fromStdString(r.packages[i].name);
    return out.join(", ");
}

// One line a problem: "kind: subject" with the packages involved.
QStringList problemRows(const DependencyReport& r)
{
    using Kind = DependencyProblem::Kind;
    QStringList rows;
    for (const DependencyProblem& p : r.problems) {
        QString row = QString(dependencyProblemText(p.kind)) + ": ";
        switch (p.kind) {
        case Kind::Missing:
            // A missing package is its problem's first entry; the requirers come from that
            // package's own requiredBy list, not from the problem. Example: "missing:
            // DepGone70.bpl <- DepUi70.bpl".
            row += names(r, p.packages) + " <- " + names(r, r.packages[p.packages[0]].requiredBy);
            break;
        case Kind::DuplicateUnit:
            row += QString::fromStdString(p.unit) + " in " + names(r, p.packages);
            break;
        default:
            row += names(r, p.packages);
        }
        rows << row;
    }
    return rows;
}

// Counts the packages for which a file was located; missing ones have an empty path. Compared with
// filesOpened, it shows that no file was read twice: the whole family with nothing else searched
// has ten packages, two missing, so eight files.
size_t filesWithPath(const DependencyReport& r)
{
    return size_t(std::count_if(r.packages.begin(), r.packages.end(),
                                [](const DependencyPackage& p) { return !p.file.empty(); }));
}

// Names the packages whose compiler is known, in report order. DepBroken70.bpl, the missing
// packages and the two loop packages have no compiler and so take no part in the mix. It holds
// just while DepSys70.bpl is not found.
const QString kWholeFamilyMixed = "mixed compilers: DepApp70, DepCore70.bpl, rtl70.bpl, DepOld60.bpl, DepUi70.bpl";

using quillon::test::CliRun;

// Points WINEPREFIX at the caller's temporary folder, so the result does not depend on a Wine
// prefix the user running the tests may have.
CliRun runCli(const QStringList& args, const QString& prefix)
{
    return quillon::test::runCliWith(args, {{QStringLiteral("WINEPREFIX"), prefix}});
}

} // namespace

// Qt Test runs the private slots in declaration order, so the fixtures are checked against their
// sources before the tests that read them. A slot ending in _data fills the table for the slot of
// the same name, which then runs once for each row.
class TestDeps : public QObject {
    Q_OBJECT
private slots:
    void fixturesMatchTheirSources();
    void resolve_data();
    void resolve();
    void rootNotAPackage_data();
    void rootNotAPackage();
    void unreadableDependency();
    void renamedRuntimePackage();
    void selfAndRepeatedRequirements();
    void cancel();
    void dotStrings_data();
    void dotStrings();
    void cliText_data();
    void cliText();
    void cliJson();
    void cliDot();
};

// Runs the fixtures' build script in its checking form. The script needs a cross assembler,
// linker, resource compiler and iconv, so a machine lacking one of them skips this test and still
// runs the others.
void TestDeps::fixturesMatchTheirSources()
{
    for (const char* tool : {"i686-w64-mingw32-as", "i686-w64-mingw32-ld", "i686-w64-mingw32-windres", "iconv"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP(qPrintable(QString("%1 is not installed").arg(tool)));
    QProcess p;
    // Puts the script's error output into the same stream as its normal output, so the failure
    // message below shows both.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QString::fromStdString(family("build.sh")), {"--check"});
    QVERIFY(p.waitForFinished(120000));
    // The exit code means something only after a normal exit, so a crashed script is ruled out
    // first.
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, p.readAll().constData());
}

// place: where DepSys70.bpl is put besides the family's own folder:
//   ""             nowhere
//   "system32"     a 32-bit prefix's system folder
//   "system32-64"  system32 of a 64-bit prefix (not searched for a 32-bit package)
//   "syswow64-64"  syswow64 of a 64-bit prefix
//   "extra"        an extra folder
//   "output"       the IDE's package output folder (C:\Out)
//   "known"        the folder of a known package (C:\Lib\Other.bpl)
void TestDeps::resolve_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("place");
    QTest::addColumn<QStringList>("packages");
    QTest::addColumn<QStringList>("problems");

    // The root appears under its name without extension, while a dependency appears under the name
    // its requirer wrote, here "rtl70.bpl". The same package can therefore be labelled differently
    // depending on where the walk began.
    QTest::newRow("clean set") << "DepCore70.bpl"
                               << ""
                               << QStringList{"DepCore70 found DepCore70.bpl Delphi 7",
                                              "rtl70.bpl found rtl70.bpl Delphi 7"}
                               << QStringList{};
    // The requirement is written as plain "vcl30", with no extension, and the file on disk is
    // VCL30.DPL: the lookup has to add .dpl and ignore case to succeed.
    QTest::newRow("Delphi 3 name gets .dpl, case ignored")
        << "Dep30.dpl"
        << "" << QStringList{"Dep30 found Dep30.dpl Delphi 3", "vcl30 found VCL30.DPL"} << QStringList{};
    QTest::newRow("cycle") << "DepLoopA70.bpl"
                           << ""
                           << QStringList{"DepLoopA70 found DepLoopA70.bpl", "DepLoopB70.bpl found DepLoopB70.bpl"}
                           << QStringList{"cycle: DepLoopA70, DepLoopB70.bpl"};

    // The order matters beyond this table: a row's position is the package's index in the report.
    // found[5] below, packages[5] in cliJson() and the nodes p7, p8 and p9 in cliDot() rely on it,
    // so a new fixture package may shift them all.
    const QStringList familyRows{
        "DepApp70 found DepApp70.bpl Delphi 7",       "DepBroken70.bpl not a package DepBroken70.bpl",
        "DepCore70.bpl found DepCore70.bpl Delphi 7", "rtl70.bpl found rtl70.bpl Delphi 7",
        "DepOld60.bpl found DepOld60.bpl Delphi 6",   "DepSys70.bpl missing",
        "DepUi70.bpl found DepUi70.bpl Delphi 7",     "DepGone70.bpl missing",
        "DepLoopA70.bpl found DepLoopA70.bpl",        "DepLoopB70.bpl found DepLoopB70.bpl"};
    QTest::newRow("whole family, nothing else searched")
        << "DepApp70.bpl"
        << "" << familyRows
        << QStringList{
               "not a package: DepBroken70.bpl",        "missing: DepSys70.bpl <- DepApp70",
               "missing: DepGone70.bpl <- DepUi70.bpl", "duplicate unit: DepShared in DepCore70.bpl, DepUi70.bpl",
               "cycle: DepLoopA70.bpl, DepLoopB70.bpl", kWholeFamilyMixed};

    // With DepSys70.bpl found: one missing package less, one more package
    // of the family's compiler.
    QStringList found = familyRows;
    // Index 5 is DepSys70.bpl in familyRows. Once it is found, its "missing" problem goes away and
    // its name joins the mixed compilers between DepOld60.bpl and DepUi70.bpl, following report
    // order.
    found[5] = "DepSys70.bpl found DepSys70.bpl Delphi 7";
    const QStringList foundProblems{"not a package: DepBroken70.bpl", "missing: DepGone70.bpl <- DepUi70.bpl",
                                    "duplicate unit: DepShared in DepCore70.bpl, DepUi70.bpl",
                                    "cycle: DepLoopA70.bpl, DepLoopB70.bpl",
                                    "mixed compilers: DepApp70, DepCore70.bpl, rtl70.bpl, DepOld60.bpl, "
                                    "DepSys70.bpl, DepUi70.bpl"};
    // All five places share one expectation, because the rows hold file names and not folders.
    // What is tested is that the package is found at all.
    for (const char* place : {"system32", "syswow64-64", "extra", "output", "known"})
        QTest::addRow("found in %s", place) << "DepApp70.bpl" << place << found << foundProblems;
    // In a 64-bit Wine prefix system32 holds 64-bit modules and syswow64 the 32-bit ones. The copy
    // in system32 must be passed over, so the expectation equals that of the run with nothing else
    // searched.
    QTest::newRow("system32 of a 64-bit prefix is not a 32-bit package's")
        << "DepApp70.bpl"
        << "system32-64" << familyRows
        << QStringList{
               "not a package: DepBroken70.bpl",        "missing: DepSys70.bpl <- DepApp70",
               "missing: DepGone70.bpl <- DepUi70.bpl", "duplicate unit: DepShared in DepCore70.bpl, DepUi70.bpl",
               "cycle: DepLoopA70.bpl, DepLoopB70.bpl", kWholeFamilyMixed};
}

void TestDeps::resolve()
{
    QFETCH(QString, root);
    QFETCH(QString, place);
    QFETCH(QStringList, packages);
    QFETCH(QStringList, problems);

    // The suffix of the place chooses the prefix's kind: "syswow64-64" and "system32-64" end in
    // "-64" and get a 64-bit prefix, while "system32" and the rest get a 32-bit one.
    const bool wide = place.endsWith("-64");
    TempPrefix prefix(wide ? WinePrefix::Arch::Win64 : WinePrefix::Arch::Win32);
    QVERIFY(prefix.isValid());
    prefix.writeUserReg(""); // a prefix's registry files mark its kind
    prefix.writeSystemReg("");
    const std::string sys = family("system/DepSys70.bpl");
    DependencySearch search;
    search.prefix = prefix.prefix();
    // Both system32 rows put the file at the same path; the prefix's kind alone makes one found
    // and the other missing. The "extra" row lists a folder that does not exist first, so the
    // search has to go past it to reach the real one.
    if (place == "system32" || place == "system32-64")
        copyFile(sys, prefix.path("drive_c/windows/system32/DepSys70.bpl"));
    else if (place == "syswow64-64")
        copyFile(sys, prefix.path("drive_c/windows/syswow64/DepSys70.bpl"));
    else if (place == "extra")
        search.extraFolders = {"/nonexistent-folder", family("system")};
    else if (place == "output") {
        copyFile(sys, prefix.path("drive_c/Out/DepSys70.bpl"));
        // Backslashes are escaped twice, once for C++ and once for the registry file: the file
        // holds "C:\\Out", which reads as C:\Out, the prefix's drive_c/Out.
        prefix.writeUserReg(TempPrefix::key(kIde + "Library", {"\"PackageDLLOutputDir\"=\"C:\\\\Out\""}));
    } else if (place == "known") {
        copyFile(sys, prefix.path("drive_c/Lib/DepSys70.bpl"));
        // In this key the value's name is the path of a known package. Other.bpl itself is not
        // created; its folder is what leads to DepSys70.bpl.
        prefix.writeUserReg(TempPrefix::key(kIde + "Known Packages", {"\"C:\\\\Lib\\\\Other.bpl\"=\"Other\""}));
    }

    auto report = resolveDependencies(family(root.toStdString()), search);
    // QVERIFY2 may evaluate its message even when the check holds, so error() is asked for only
    // when the call failed.
    QVERIFY2(report.ok(), report.ok() ? "" : report.error().c_str());
    QCOMPARE(packageRows(*report), packages);
    QCOMPARE(problemRows(*report), problems);
    QCOMPARE(report->root, family(root.toStdString()));
    QCOMPARE(report->places.front(), kFamily);
    // Each file read once, the root included.
    QCOMPARE(report->filesOpened, filesWithPath(*report));
    QVERIFY(!report->cancelled);
}

// The same DepBroken70.bpl is merely a reported problem when another package requires it; as the
// root it makes the whole call fail, since there is no set to report on.
void TestDeps::rootNotAPackage_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");
    QTest::newRow("library without package exports") << "DepBroken70.bpl"
                                                     << "Invalid package file";
    QTest::newRow("no such file") << "NoSuchPackage.bpl"
                                  << "Can't load package";
}

void TestDeps::rootNotAPackage()
{
    QFETCH(QString, file);
    QFETCH(QString, message);
    const auto report = resolveDependencies(family(file.toStdString()), {});
    QVERIFY(!report.ok());
    // Only the start is compared, because the message may go on with details such as the file's
    // path.
    QVERIFY2(QString::fromStdString(report.error()).startsWith(message), report.error().c_str());
}

void TestDeps::unreadableDependency()
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    copyFile(family("DepCore70.bpl"), folder + "/DepCore70.bpl");
    // The content is no module, so loading fails, unlike DepBroken70.bpl, which loads but is not a
    // package. The upper-case name shows that the row keeps the requirement's spelling beside the
    // one on disk.
    writeWholeFile(folder + "/RTL70.BPL", "not a module at all");
    const auto report = resolveDependencies(folder + "/DepCore70.bpl", {});
    QVERIFY(report.ok());
    QCOMPARE(packageRows(*report),
             (QStringList{"DepCore70 found DepCore70.bpl Delphi 7", "rtl70.bpl unreadable RTL70.BPL"}));
    QCOMPARE(problemRows(*report), QStringList{"unreadable: rtl70.bpl"});
    // The comparison above leaves the test on a mismatch, so problems[0] is known to exist here.
    QVERIFY(report->problems[0].failure.what.find("Can't load package") != std::string::npos);
}

// The XE2 runtime package copied under Delphi 7's name beside a Delphi 7
// package: its version resource names it, with the name it carries, and
// the set mixes compilers; `info` says the same.
void TestDeps::renamedRuntimePackage()
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    copyFile(family("DepCore70.bpl"), folder + "/DepCore70.bpl");
    VersionPlan plan;
    // The upper 16 bits hold the major version and the lower 16 the minor: 0x0010 is 16 and 0x0000
    // is 0.
    plan.fileMs = 0x00100000; // 16.0
    plan.tables = {{"040904E4", {{u"CompanyName", u"Embarcadero Technologies"}, {u"FileVersion", u"16.0.4504.48759"}}}};
    const PackageTable rtl{0x4C000005, {}, {{"rtl", 0x01}, {"System", 0}, {"SysInit", 0}, {"System.SysUtils", 0}}};
    packageWithInfoBytes({{ResId::of(16), ResId::of(1), 0x0409, versionResource(plan)}}, packageInfoBytes(rtl, "rtl"))
        .writeTo(folder + "/rtl70.bpl");
    const auto report = resolveDependencies(folder + "/DepCore70.bpl", {});
    QVERIFY(report.ok());
    QCOMPARE(packageRows(*report), (QStringList{"DepCore70 found DepCore70.bpl Delphi 7",
                                                "rtl70.bpl found rtl70.bpl Delphi XE2 (file named like Delphi 7)"}));
    QCOMPARE(problemRows(*report), QStringList{"mixed compilers: DepCore70, rtl70.bpl"});

    const CliRun info = runCli({"info", QString::fromStdString(folder + "/rtl70.bpl")}, dir.path());
    QCOMPARE(info.exitCode, 0);
    QVERIFY2(info.out.contains("Compiler:    Delphi XE2 (file named like Delphi 7)\n"), info.out.constData());
}

// A package that requires itself, and one package required under three
// spellings: one cycle of one package, one edge, one file read.
void TestDeps::selfAndRepeatedRequirements()
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    // Writes a minimal package whose info lists the given requirements. No compiler is recognised
    // in it, so the expected rows end at the file name and no mixed compilers problem arises.
    auto package = [&](const std::string& file, std::vector<std::string> required) {
        PeBuilder()
            .packageExports()
            .packageInfo({0x40000000, std::move(required), {{baseFileName(file), 0x01}, {"SysInit", 0}}})
            .build()
            .writeTo(folder + "/" + file);
    };
    package("Self.bpl", {"Self.bpl", "Other.bpl", "OTHER.BPL", "other.bpl"});
    package("Other.bpl", {});
    const auto report = resolveDependencies(folder + "/Self.bpl", {});
    QVERIFY(report.ok());
    QCOMPARE(packageRows(*report), (QStringList{"Self found Self.bpl", "Other.bpl found Other.bpl"}));
    QCOMPARE(problemRows(*report), QStringList{"cycle: Self"});
    QCOMPARE(report->filesOpened, size_t(2));
    // Three spellings of Other.bpl leave a single requirer, index 0, not three.
    QCOMPARE(report->packages[1].requiredBy, std::vector<size_t>{0});
    // Every name keeps its place in the list and leads to its package.
    QCOMPARE(report->packages[0].requiredIndex.size(), size_t(4));
}

// Stops the walk after three files. A cancelled run still returns a report, marked as cancelled
// and without problems, since conclusions about a partly read set could be wrong.
void TestDeps::cancel()
{
    std::vector<size_t> done;
    DependencyCallbacks callbacks;
    callbacks.progress = [&](size_t opened, size_t known) {
        // Inside the lambda a failed QVERIFY leaves just the lambda. The count is then not
        // recorded, so the comparison of done further down fails as well.
        QVERIFY(opened <= known);
        done.push_back(opened);
    };
    // Turns true once the third progress call has been recorded; that done ends at exactly 1, 2, 3
    // shows that no fourth file was opened after it.
    callbacks.cancelled = [&] { return done.size() >= 3; };
    const auto report = resolveDependencies(family("DepApp70.bpl"), {}, callbacks);
    QVERIFY(report.ok());
    QVERIFY(report->cancelled);
    QVERIFY(report->problems.empty());
    QCOMPARE(done, (std::vector<size_t>{1, 2, 3}));
    QCOMPARE(report->filesOpened, size_t(3));
}

void TestDeps::dotStrings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("literal");
    QTest::newRow("plain") << "rtl70.bpl"
                           << "\"rtl70.bpl\"";
    QTest::newRow("quote and backslash") << "a\"b\\c"
                                         << "\"a\\\"b\\\\c\"";
    // Control characters become visible hex text. The backslash is doubled for DOT, so the drawn
    // label reads a\x0Ab\x1B on one line.
    QTest::newRow("line break and escape") << "a\nb\x1b"
                                           << "\"a\\\\x0Ab\\\\x1B\"";
    // In UTF-8 these letters are bytes of 0x80 and above, which are negative where char is signed.
    // They must not be mistaken for control characters below 0x20.
    QTest::newRow("non-ASCII kept") << "Größe"
                                    << "\"Größe\"";
}

void TestDeps::dotStrings()
{
    QFETCH(QString, text);
    QFETCH(QString, literal);
    QCOMPARE(QString::fromStdString(dotString(text.toStdString())), literal);
}

// Exit code 0 stands for a set without problems and 2 for one with problems; cliJson() covers 1, a
// root that cannot be used.
void TestDeps::cliText_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("lines");

    const QString dir = QString::fromStdString(kFamily);
    QTest::newRow("clean set") << QStringList{dir + "/DepCore70.bpl"} << 0
                               << QStringList{"DepCore70 (found, Delphi 7) " + dir + "/DepCore70.bpl",
                                              "  rtl70.bpl (found, Delphi 7) " + dir + "/rtl70.bpl", "",
                                              "No problems found."};
    // A package met again is printed once more as "(repeated)" but not expanded, which is what
    // ends the tree of a cycle. The problem line returns to its first package to close the loop,
    // unlike the list in the report, which names each member once.
    QTest::newRow("cycle") << QStringList{dir + "/DepLoopA70.bpl"} << 2
                           << QStringList{"DepLoopA70 (found) " + dir + "/DepLoopA70.bpl",
                                          "  DepLoopB70.bpl (found) " + dir + "/DepLoopB70.bpl",
                                          "    DepLoopA70 (repeated)",
                                          "",
                                          "Problems (1):",
                                          "  cycle: DepLoopA70 -> DepLoopB70.bpl -> DepLoopA70"};
    QTest::newRow("extra folder") << QStringList{"--path", dir + "/system", dir + "/DepApp70.bpl"} << 2
                                  << QStringList{"  DepSys70.bpl (found, Delphi 7) " + dir + "/system/DepSys70.bpl",
                                                 "    rtl70.bpl (repeated)",
                                                 "  not a package: DepBroken70.bpl: Invalid package file '" + dir +
                                                     "/DepBroken70.bpl'",
                                                 "  missing: DepGone70.bpl, required by DepUi70.bpl",
                                                 "  duplicate unit: DepShared in DepCore70.bpl, DepUi70.bpl"};
}

// The text form: the lines given appear in the output, in that order.
void TestDeps::cliText()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QStringList, lines);
    TempPrefix prefix;
    const CliRun run = runCli(QStringList{"deps"} + args, QString::fromStdString(prefix.folder()));
    QCOMPARE(run.exitCode, exitCode);
    const QStringList out = QString::fromUtf8(run.out).split('\n');
    qsizetype from = 0;
    for (const QString& line : lines) {
        // Whole lines are compared, so indentation counts and "" matches just an empty line.
        // Searching on from the line after the last match enforces the order while allowing other
        // lines in between.
        const qsizetype at = out.indexOf(line, from);
        QVERIFY2(at >= 0, qPrintable("missing or out of order: " + line + "\n" + run.out));
        from = at + 1;
    }
}

void TestDeps::cliJson()
{
    TempPrefix prefix;
    const QString dir = QString::fromStdString(kFamily);
    const CliRun run = runCli({"deps", "--json", dir + "/DepApp70.bpl"}, QString::fromStdString(prefix.folder()));
    QCOMPARE(run.exitCode, 2);
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(run.out, &error).object();
    // Checking the parse after taking the object does no harm: a failed parse gives an empty
    // document, whose object is empty too.
    QVERIFY2(error.error == QJsonParseError::NoError, run.out.constData());
    QCOMPARE(o["root"].toString(), dir + "/DepApp70.bpl");

    const QJsonArray packages = o["packages"].toArray();
    QCOMPARE(packages.size(), 10);
    const QJsonObject root = packages[0].toObject();
    QCOMPARE(root["name"].toString(), QString("DepApp70"));
    QCOMPARE(root["compiler"].toString(), QString("Delphi 7"));
    QCOMPARE(root["requires"].toArray().size(), 6);
    const QJsonObject missing = packages[5].toObject();
    QCOMPARE(missing["name"].toString(), QString("DepSys70.bpl"));
    QCOMPARE(missing["status"].toString(), QString("missing"));
    // isNull() is false for an absent key, so this demands that "file" and "compiler" be written
    // out as null for a missing package.
    QVERIFY(missing["file"].isNull());
    QVERIFY(missing["compiler"].isNull());
    QCOMPARE(packages[1].toObject()["status"].toString(), QString("not a package"));

    const QJsonArray problems = o["problems"].toArray();
    // The same six problems in the same order as the whole-family row of resolve_data(); index 1,
    // the missing DepSys70.bpl, is not looked at.
    QCOMPARE(problems.size(), 6);
    auto problem = [&](int i) { return problems[i].toObject(); };
    QCOMPARE(problem(0)["kind"].toString(), QString("not a package"));
    QCOMPARE(problem(0)["package"].toString(), QString("DepBroken70.bpl"));
    QVERIFY(problem(0)["message"].toString().startsWith("Invalid package file"));
    QCOMPARE(problem(2)["kind"].toString(), QString("missing"));
    QCOMPARE(problem(2)["package"].toString(), QString("DepGone70.bpl"));
    QCOMPARE(problem(2)["requiredBy"].toArray(), QJsonArray{"DepUi70.bpl"});
    QCOMPARE(problem(3)["kind"].toString(), QString("duplicate unit"));
    QCOMPARE(problem(3)["unit"].toString(), QString("DepShared"));
    QCOMPARE(problem(3)["packages"].toArray(), (QJsonArray{"DepCore70.bpl", "DepUi70.bpl"}));
    QCOMPARE(problem(4)["kind"].toString(), QString("cycle"));
    QCOMPARE(problem(4)["packages"].toArray(), (QJsonArray{"DepLoopA70.bpl", "DepLoopB70.bpl"}));
    QCOMPARE(problem(5)["kind"].toString(), QString("mixed compilers"));
    // In this kind of problem the packages are objects carrying name and compiler, not plain
    // names. Index 3 follows DepApp70, DepCore70.bpl and rtl70.bpl.
    const QJsonObject old = problem(5)["packages"].toArray()[3].toObject();
    QCOMPARE(old["name"].toString(), QString("DepOld60.bpl"));
    QCOMPARE(old["compiler"].toString(), QString("Delphi 6"));

    // A file that is no package: status 1, the reader's message on stderr.
    const CliRun broken = runCli({"deps", "--json", dir + "/DepBroken70.bpl"}, QString::fromStdString(prefix.folder()));
    QCOMPARE(broken.exitCode, 1);
    // Nothing may reach standard output on failure, even with --json, so a program reading it does
    // not get a partial document.
    QVERIFY(broken.out.isEmpty());
    QVERIFY2(broken.err.startsWith("Invalid package file"), broken.err.constData());
}

// The graph: missing packages dashed, problems red; Graphviz reads it when
// installed.
void TestDeps::cliDot()
{
    TempPrefix prefix;
    const QString dir = QString::fromStdString(kFamily);
    const CliRun run = runCli({"deps", "--dot", dir + "/DepApp70.bpl"}, QString::fromStdString(prefix.folder()));
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.out.startsWith("digraph dependencies {\n"));
    // Nodes are named p plus the package's index in the report, so p7 is DepGone70.bpl and p8 and
    // p9 are the two loop packages.
    QVERIFY2(run.out.contains("p7 [label=\"DepGone70.bpl\\nmissing\", style=dashed, color=red, fontcolor=red];"),
             run.out.constData());
    QVERIFY2(run.out.contains("p8 -> p9 [color=red];\n  p9 -> p8 [color=red];"), run.out.constData());
    // The semicolon right after the node shows that an edge outside any cycle carries no colour.
    QVERIFY(run.out.contains("p0 -> p2;"));

    // Comes after the checks on the text, so those run even on a machine without Graphviz.
    if (QStandardPaths::findExecutable("dot").isEmpty())
        QSKIP("Graphviz (dot) is not installed");
    QProcess dot;
    dot.start("dot", {"-Tsvg"});
    QVERIFY(dot.waitForStarted());
    dot.write(run.out);
    // Ends dot's input; without it dot would go on waiting for more and the wait below would time
    // out.
    dot.closeWriteChannel();
    QVERIFY(dot.waitForFinished(30000));
    QCOMPARE(dot.exitCode(), 0);
    const QByteArray svg = dot.readAllStandardOutput();
    QVERIFY(svg.contains("<svg"));
    QVERIFY(svg.contains("DepGone70.bpl"));
    // Graphviz can warn about its input and still exit with 0, so the exit code alone would not
    // show a doubtful graph.
    QVERIFY2(dot.readAllStandardError().isEmpty(), "dot warned about the graph");
}

// Gives the test a QCoreApplication and no GUI, so it runs without a display. The .moc file is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDeps)
#include "tst_deps.moc"
