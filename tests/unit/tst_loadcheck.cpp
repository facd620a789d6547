// The load check of the dependency resolver: every import of a package from
// a found required package must be exported by the file found, by name or
// by ordinal; imports from system libraries are left out. Over the stale
// family of support/PackageBuilds.h, then the command-line tool's text and
// JSON.

#include "deps/DependencyResolver.h"
#include "deps/LoadCheck.h"
#include "support/CliRun.h"
#include "support/PackageBuilds.h"
#include "support/TempPrefix.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace quillon;
using namespace quillon::test;

namespace {

// "importer package what" of each missing export, "kind: ..." of the
// others.
QStringList problemRows(const DependencyReport& r)
{
    // The indexes in p.packages point into r.packages. For a missing export, index 0 is the
    // importer and index 1 the package that should export the symbol. Rows keep the report's
    // order, so the comparisons in the tests check that order too.
    QStringList rows;
    for (const DependencyProblem& p : r.problems) {
        // Other kinds are named by their first package alone: the absent one in "missing:
        // rtl70.bpl", the one with the damaged directory in "unreadable imports: LoadApp70".
        if (p.kind != DependencyProblem::Kind::MissingExport) {
            rows << QString(dependencyProblemText(p.kind)) + ": " +
                        QString::fromStdString(r.packages[p.packages[0]].name);
            continue;
        }
        QString row =
            QString::fromStdString(r.packages[p.packages[0]].name + " " + r.packages[p.packages[1]].name) + " ";
        // An import by ordinal has no name to show, so it becomes "#40". An import by name keeps
        // the " | " even when no declaration is known, which gives "PlainGone | " with a blank at
        // the end.
        if (p.ordinal)
            row += "#" + QString::number(*p.ordinal);
        else
            row += QString::fromStdString(p.name) + " | " + QString::fromStdString(p.declaration);
        rows << row;
    }
    return rows;
}

using quillon::test::CliRun;

CliRun runCli(const QStringList& args)
{
    // The run gets a WINEPREFIX of its own, so its result does not depend on the prefix of the
    // user's environment. The local object has to live until the call has returned.
    TempPrefix prefix;
    return quillon::test::runCliWith(args, {{QStringLiteral("WINEPREFIX"), QString::fromStdString(prefix.folder())}});
}

// Shared by the plain and the upper-case row of resolve(). One name has a declaration, one has
// none, and one import goes by ordinal, so the three forms of problemRows() are covered.
const QStringList kStaleProblems{"LoadApp70 rtl70.bpl @Classes@TList@Add$qqrpv | __fastcall Classes::TList::Add(void*)",
                                 "LoadApp70 rtl70.bpl PlainGone | ", "LoadApp70 rtl70.bpl #40"};

} // namespace

// cliJson() reads the family that initTestCase() writes once. The tests that change or add
// packages write a family into a temporary folder of their own, so they cannot disturb it or
// depend on the order of the slots.
class TestLoadCheck : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void resolve_data();
    void resolve();
    void exportedOrdinals_data();
    void exportedOrdinals();
    void damagedImportDirectory();
    void cliText();
    void cliJson();

private:
    // Deletes the folder when the test object goes, so m_folder holds a usable path for the whole
    // run.
    QTemporaryDir m_dir;
    std::string m_folder;
};

void TestLoadCheck::initTestCase()
{
    // A failure here makes QtTest skip the test functions, which would otherwise run without a
    // family.
    QVERIFY(m_dir.isValid());
    m_folder = m_dir.path().toStdString();
    writeStaleFamily(m_folder);
}

// change: what is done to the family in a copy of its folder first.
void TestLoadCheck::resolve_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("problems");
    // The column is compared with one package; resolve() expects 0 for the others, the importer
    // included.
    QTest::addColumn<int>("rtlMissing"); // rtl70.bpl's count of missing exports

    QTest::newRow("stale build: names and an ordinal, not the system library's") << "LoadApp70.bpl"
                                                                                 << "" << kStaleProblems << 3;
    QTest::newRow("clean requirer of the same build") << "LoadCore70.bpl"
                                                      << "" << QStringList{} << 0;
    QTest::newRow("matching build resolves every import") << "LoadApp70.bpl"
                                                          << "matching" << QStringList{} << 0;
    QTest::newRow("module name in other letter case") << "LoadApp70.bpl"
                                                      << "upper" << kStaleProblems << 3;
    // The missing package still has an entry in the report, since its name is looked up there. Its
    // count stays 0 because there was no file to compare the imports with.
    QTest::newRow("required package missing: no export checked") << "LoadApp70.bpl"
                                                                 << "no rtl" << QStringList{"missing: rtl70.bpl"} << 0;
}

void TestLoadCheck::resolve()
{
    QFETCH(QString, root);
    QFETCH(QString, change);
    QFETCH(QStringList, problems);
    QFETCH(int, rtlMissing);

    // A new folder for each row: the changes below overwrite or delete files of the family.
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    writeStaleFamily(folder);
    if (change == "matching") {
        // Ordinal 40 needs 40 entries in the address table.
        BuiltPackage rtl{"rtl", {}, {"@System@TObject@Free$qqrv", "@Classes@TList@Add$qqrpv", "PlainGone"}, {}, {}};
        // Starts at the three real exports and adds Filler0 to Filler36, 3 + 37 = 40 entries. With
        // fewer, ordinal 40 would stay past the end of the table and the row would still report
        // it.
        for (int i = 0; rtl.exports.size() < 40; ++i)
            rtl.exports.push_back("Filler" + std::to_string(i));
        buildPackage(rtl).writeTo(folder + "/rtl70.bpl");
    } else if (change == "upper") {
        // The same importer, but its import table spells the module RTL70.BPL while the requires
        // list says rtl70.bpl. If the two were matched by exact case, the imports would belong to
        // no required package and the expected problems would not appear. Ordinal 3 is not among
        // them because the file exports it.
        buildPackage({"LoadApp",
                      {"rtl70.bpl"},
                      {},
                      {{"RTL70.BPL",
                        {{"@System@TObject@Free$qqrv", 0},
                         {"@Classes@TList@Add$qqrpv", 0},
                         {"PlainGone", 0},
                         {"", 3},
                         {"", 40}}}},
                      {}})
            .writeTo(folder + "/LoadApp70.bpl");
    } else if (change == "no rtl") {
        // Checked, because a file left in place would turn this row into the stale case and fail
        // with a misleading list.
        QVERIFY(QFile::remove(QString::fromStdString(folder + "/rtl70.bpl")));
    }

    const auto report = resolveDependencies(folder + "/" + root.toStdString(), {});
    // The condition is repeated in the message so that error() is not called on a good report.
    QVERIFY2(report.ok(), report.ok() ? "" : report.error().c_str());
    QCOMPARE(problemRows(*report), problems);
    // Counts are kept on the package that lacks the exports, not on the importer: LoadApp70 must
    // show 0 although its imports are the ones that fail.
    for (const DependencyPackage& p : report->packages)
        QCOMPARE(int(p.missingExports), p.name == "rtl70.bpl" ? rtlMissing : 0);
    // Each file still read once.
    QCOMPARE(report->filesOpened, size_t(std::count_if(report->packages.begin(), report->packages.end(),
                                                       [](const DependencyPackage& p) { return !p.file.empty(); })));
}

// An ordinal is exported when it lies in the address table and its slot is
// not zero.
void TestLoadCheck::exportedOrdinals_data()
{
    // The image built in exportedOrdinals() has ordinals 10 and 12, so its base is 10 and its
    // table has three slots. 13 is the first past the end (13 - 10 = 3). For 9, an unsigned 9 - 10
    // would wrap round to a huge index, so the lower bound has a row of its own.
    QTest::addColumn<uint>("ordinal");
    QTest::addColumn<bool>("exported");
    QTest::newRow("below the base") << 9u << false;
    QTest::newRow("first") << 10u << true;
    QTest::newRow("gap: zero slot") << 11u << false;
    QTest::newRow("last") << 12u << true;
    QTest::newRow("past the table") << 13u << false;
    QTest::newRow("far past the table") << 0xFFFFFFFFu << false;
}

void TestLoadCheck::exportedOrdinals()
{
    QFETCH(uint, ordinal);
    QFETCH(bool, exported);
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/Ord.bpl";
    // Leaving out 11 creates the zero slot between the two exports. They are called Initialize and
    // Finalize because a file without Initialize is refused as a package before its exports can be
    // looked at.
    PeBuilder()
        .addExport("Initialize", 10)
        .addExport("Finalize", 12)
        .packageInfo({0x40000000, {}, {{"Ord", 0x01}}})
        .build()
        .writeTo(file);
    const auto package = LoadedPackage::create(file);
    QVERIFY(package.ok());
    const ExportSet exports((*package)->module());
    QCOMPARE(exports.hasOrdinal(ordinal), exported);
    // The gap takes up a slot in the address table but adds no name.
    QCOMPARE(exports.nameCount(), size_t(2));
    QVERIFY(exports.hasName("Finalize"));
    // Export names are matched with their letter case, unlike the module names in the upper-case
    // row of resolve().
    QVERIFY(!exports.hasName("finalize"));
}

// An import directory that leaves the file: a problem of its own with the
// reader's reason (not a package that imports nothing); the rest of the
// check goes on.
void TestLoadCheck::damagedImportDirectory()
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    writeStaleFamily(folder);
    // The import "Gone" stands in the table that the next step makes unreachable, so it must not
    // turn up as a missing export.
    PeFile app = buildPackage({"LoadApp", {"rtl70.bpl"}, {}, {{"rtl70.bpl", {{"Gone", 0}}}}, {}});
    // A data directory entry takes 8 bytes, address then size, and the import directory is entry
    // 1. Offset 8 is therefore its address, which now points far outside the image.
    app.put32(app.layout.dataDirectories + 8, 0x7FFFFFF0);
    app.writeTo(folder + "/LoadApp70.bpl");
    const auto report = resolveDependencies(folder + "/LoadApp70.bpl", {});
    QVERIFY(report.ok());
    // rtl70.bpl is still found, because required packages come from the package table and not from
    // the import directory.
    QCOMPARE(report->packages.size(), size_t(2));
    QCOMPARE(problemRows(*report), QStringList{"unreadable imports: LoadApp70"});
    const Failure& failure = report->problems[0].failure;
    QCOMPARE(failure.kind, ErrorKind::Malformed);
    QVERIFY2(failure.what.find("import directory") != std::string::npos, failure.what.c_str());
    // The failure carries the bad address itself, so a user can find the damaged field.
    QCOMPARE(failure.offset, std::optional<uint64_t>(0x7FFFFFF0));
}

// The text groups the missing exports per importer and package and shows
// the first 20 of a group; the tree marks the package that lacks them.
void TestLoadCheck::cliText()
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    writeStaleFamily(folder);
    // Gone0 to Gone24, five more than the 20 that a group shows.
    ImportedModule many{"LoadCore70.bpl", {}};
    for (int i = 0; i < 25; ++i)
        many.symbols.push_back({"Gone" + std::to_string(i), 0});
    buildPackage({"Wide", {"LoadCore70.bpl"}, {}, {many}, {}}).writeTo(folder + "/Wide70.bpl");

    const QString path = QString::fromStdString(folder);
    const CliRun stale = runCli({"deps", path + "/LoadApp70.bpl"});
    // The exit code is 2 when the report has problems and 0 for the clean package further down.
    QCOMPARE(stale.exitCode, 2);
    const QString text = QString::fromUtf8(stale.out);
    QVERIFY2(text.contains("    rtl70.bpl (found, 3 missing exports) " + path + "/rtl70.bpl\n"), stale.out.constData());
    // endsWith also pins the problem list as the last part of the output. A declaration follows
    // its name in parentheses; PlainGone and the ordinal have none and stand alone.
    QVERIFY2(text.endsWith("Problems (3):\n"
                           "  missing exports: 3 imports of LoadApp70 from rtl70.bpl (" +
                           path +
                           "/rtl70.bpl)\n"
                           "    @Classes@TList@Add$qqrpv (__fastcall Classes::TList::Add(void*))\n"
                           "    PlainGone\n"
                           "    #40\n"),
             stale.out.constData());

    const CliRun wide = runCli({"deps", path + "/Wide70.bpl"});
    QCOMPARE(wide.exitCode, 2);
    const QStringList lines = QString::fromUtf8(wide.out).split('\n');
    const qsizetype head =
        lines.indexOf("  missing exports: 25 imports of Wide70 from LoadCore70.bpl (" + path + "/LoadCore70.bpl)");
    // indexOf gives -1 when the heading is absent, and the lines below would then compare
    // unrelated text.
    QVERIFY2(head > 0, wide.out.constData());
    // The 20 names shown fill head + 1 to head + 20, the last being Gone19. The next line counts
    // the rest, 25 - 20 = 5. value() returns an empty string past the end, so short output fails
    // the comparison instead of asserting.
    QCOMPARE(lines.value(head + 1), QString("    Gone0"));
    QCOMPARE(lines.value(head + 20), QString("    Gone19"));
    QCOMPARE(lines.value(head + 21), QString("    ... and 5 more"));

    const CliRun clean = runCli({"deps", path + "/LoadCore70.bpl"});
    QCOMPARE(clean.exitCode, 0);

    // The graph draws the package that lacks the names in red, not its
    // importer.
    const CliRun dot = runCli({"deps", "--dot", path + "/LoadApp70.bpl"});
    QCOMPARE(dot.exitCode, 2);
    // The root gets the thick outline and no colour although its imports fail. The doubled
    // backslash is a literal \n in the output, which Graphviz draws as a line break.
    QVERIFY2(dot.out.contains("p0 [label=\"LoadApp70\\nDelphi 7\", penwidth=2];"), dot.out.constData());
    QVERIFY2(dot.out.contains("p2 [label=\"rtl70.bpl\\ncompiler unknown\", color=red, fontcolor=red];"),
             dot.out.constData());
}

// The JSON lists every missing export with the importer, the package, the
// name and its declaration.
void TestLoadCheck::cliJson()
{
    const QString path = QString::fromStdString(m_folder);
    const CliRun run = runCli({"deps", "--json", path + "/LoadApp70.bpl"});
    QCOMPARE(run.exitCode, 2);
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(run.out, &error).object();
    // fromJson gives a null document on bad input and object() is then empty, so the parse error
    // can be checked after the conversion, with the raw output as message.
    QVERIFY2(error.error == QJsonParseError::NoError, run.out.constData());
    const QJsonArray problems = o["problems"].toArray();
    QCOMPARE(problems.size(), 3);
    const QJsonObject first = problems[0].toObject();
    QCOMPARE(first["kind"].toString(), QString("missing export"));
    QCOMPARE(first["importer"].toString(), QString("LoadApp70"));
    QCOMPARE(first["package"].toString(), QString("rtl70.bpl"));
    QCOMPARE(first["file"].toString(), path + "/rtl70.bpl");
    QCOMPARE(first["name"].toString(), QString("@Classes@TList@Add$qqrpv"));
    QCOMPARE(first["declaration"].toString(), QString("__fastcall Classes::TList::Add(void*)"));
    // isNull() is false for a key that is absent, so these checks require the key to be written
    // with an explicit null.
    QVERIFY(first["ordinal"].isNull());
    QVERIFY(problems[1].toObject()["declaration"].isNull());
    const QJsonObject ordinal = problems[2].toObject();
    // An import by ordinal still fills "name", with the same "#40" as the text output; the number
    // itself stands in "ordinal".
    QCOMPARE(ordinal["name"].toString(), QString("#40"));
    QCOMPARE(ordinal["ordinal"].toInt(), 40);
    QVERIFY(ordinal["declaration"].isNull());
}

// The test needs no display. The include below must stay, because the class with Q_OBJECT is
// defined in this source file and its generated code has to be compiled with it.
QTEST_GUILESS_MAIN(TestLoadCheck)
#include "tst_loadcheck.moc"
