// Two builds of a package compared: the facts, required packages, units and
// exports that changed, over the two builds of support/PackageBuilds.h and
// small export tables; then quillon-cli diff's text, JSON and exit status.

#include "deps/PackageComparison.h"
#include "support/CliRun.h"
#include "support/PackageBuilds.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace quillon;
using namespace quillon::test;

namespace {

// Compares two builds of a package and checks what counts as removed, added or changed, first in
// the comparison result and then in what the command line prints. Packages are written as files to
// temporary directories, read back with load() and given to comparePackages(). Two builds written
// once before the tests serve the full comparison and the CLI tests; the export table and repeated
// unit tests write packages of their own. A package that can't be loaded ends the whole run
// through qFatal, so callers may dereference the result of load() at once.
std::shared_ptr<const LoadedPackage> load(const std::string& path)
{
    auto package = LoadedPackage::create(path);
    if (!package)
        qFatal("%s", package.error().c_str());
    return *package;
}

// Keeps the order of the comparison, so a check against a list also checks the order in which
// exports are reported.
QStringList names(const std::vector<ComparedExport>& exports)
{
    QStringList out;
    for (const ComparedExport& e : exports)
        out << QString::fromStdString(e.name);
    return out;
}

QStringList texts(const std::vector<std::string>& list)
{
    QStringList out;
    for (const std::string& s : list)
        out << QString::fromStdString(s);
    return out;
}

using quillon::test::CliRun;

CliRun runCli(const QStringList& args)
{
    return quillon::test::runCliWith(args);
}

} // namespace

class TestPackageDiff : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void twoBuilds();
    void exports_data();
    void exports();
    void unitNamedTwice();
    void cliStatus_data();
    void cliStatus();
    void cliText();
    void cliJson();

private:
    // Deletes its files when the test object is destroyed; m_old and m_new are paths inside it and
    // are of no use after that.
    QTemporaryDir m_dir;
    QString m_old;
    QString m_new;
};

// Qt Test runs this slot once before the other tests and skips them if it fails, so they can count
// on both files. The builds share the file name Comp70.bpl and differ by folder.
void TestPackageDiff::initTestCase()
{
    QVERIFY(m_dir.isValid());
    writeTwoBuilds(m_dir.path().toStdString());
    m_old = m_dir.filePath("old/Comp70.bpl");
    m_new = m_dir.filePath("new/Comp70.bpl");
}

void TestPackageDiff::twoBuilds()
{
    // The pointers returned by load() last until the end of this statement, so what the checks
    // below read from c must not depend on them.
    const PackageComparison c = comparePackages(*load(m_old.toStdString()), *load(m_new.toStdString()));
    QCOMPARE(c.facts.size(), size_t(1));
    QCOMPARE(c.facts[0].fact, std::string("description"));
    QCOMPARE(c.facts[0].newValue, std::string("Component library, new build"));
    QCOMPARE(texts(c.requiredAdded), QStringList{"vcl70.bpl"});
    QCOMPARE(texts(c.requiredRemoved), QStringList{});
    QCOMPARE(texts(c.unitsAdded), QStringList{"CompExtra"});
    QCOMPARE(texts(c.unitsRemoved), QStringList{});
    QVERIFY(c.unitFlagsChanged.empty());
    QCOMPARE(names(c.exportsRemoved), QStringList{"@Compunit@Helper$qqrv"});
    QCOMPARE(c.exportsRemoved[0].declaration, std::string("__fastcall Compunit::Helper()"));
    // Without the extra parentheses the preprocessor would take the comma inside the braces as a
    // separator of macro arguments.
    QCOMPARE(names(c.exportsAdded), (QStringList{"@Compextra@Fresh$qqrv", "PlainNew"}));
    QCOMPARE(c.exportsAdded[1].declaration, std::string());
    QCOMPARE(c.exportsChanged.size(), size_t(1));
    QCOMPARE(c.exportsChanged[0].oldExport.declaration, std::string("__fastcall Compunit::TWidget::Resize(int, int)"));
    QCOMPARE(c.exportsChanged[0].newExport.declaration,
             std::string("__fastcall Compunit::TWidget::Resize(int, int, int)"));
    // One export removed and two added turn 7 into 8; the changed Resize is counted once in each
    // build.
    QCOMPARE(c.oldExportCount, size_t(7));
    QCOMPARE(c.newExportCount, size_t(8));
    QVERIFY(!c.keepsOld());
    QCOMPARE(comparisonSummary(c), std::string("1 export removed, 2 added, 1 changed; 1 unit added, 0 removed; "
                                               "1 fact changed"));
}

// Which names count as removed, added or changed: a member whose signature
// differs is changed (overloads paired in name order); an overload added
// beside a kept one is added; plain
// names, variables and virtual tables are compared as they are.
void TestPackageDiff::exports_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("changed"); // "old -> new"

    // The part before $ names the member and is the same on both sides, so the two signatures form
    // one pair instead of a removal and an addition.
    QTest::newRow("signature changed") << QStringList{"@U@TA@Run$qqri"} << QStringList{"@U@TA@Run$qqrd"}
                                       << QStringList{} << QStringList{}
                                       << QStringList{"@U@TA@Run$qqri -> @U@TA@Run$qqrd"};
    // A name found in both builds has to be matched with itself first. Paired by name order alone,
    // the old qqri would meet the new qqrd, which sorts before qqri, and a build that just adds an
    // overload would seem to change one.
    QTest::newRow("overload added beside a kept one")
        << QStringList{"@U@TA@Run$qqri"} << QStringList{"@U@TA@Run$qqri", "@U@TA@Run$qqrd"} << QStringList{}
        << QStringList{"@U@TA@Run$qqrd"} << QStringList{};
    // In name order the old signatures end in i, ii, iii and the new ones in d, dd. So i goes with
    // d and ii with dd, and iii has no partner left, which makes it removed.
    QTest::newRow("two overloads changed, a third removed")
        << QStringList{"@U@TA@Run$qqri", "@U@TA@Run$qqrii", "@U@TA@Run$qqriii"}
        << QStringList{"@U@TA@Run$qqrd", "@U@TA@Run$qqrdd"} << QStringList{"@U@TA@Run$qqriii"} << QStringList{}
        << QStringList{"@U@TA@Run$qqri -> @U@TA@Run$qqrd", "@U@TA@Run$qqrii -> @U@TA@Run$qqrdd"};
    QTest::newRow("same member of another class is not a change")
        << QStringList{"@U@TA@Run$qqri"} << QStringList{"@U@TB@Run$qqri"} << QStringList{"@U@TA@Run$qqri"}
        << QStringList{"@U@TB@Run$qqri"} << QStringList{};
    // Case matters for plain names, so Plain and plain are two exports. The results come in name
    // order, where @ sorts before letters, although the old list starts with Plain.
    QTest::newRow("plain names and virtual tables as they are")
        << QStringList{"Plain", "@U@TA@", "@U@Count"} << QStringList{"plain", "@U@TB@", "@U@Count"}
        << QStringList{"@U@TA@", "Plain"} << QStringList{"@U@TB@", "plain"} << QStringList{};
    QTest::newRow("nothing changed") << QStringList{"@U@TA@Run$qqri", "Plain"} << QStringList{"Plain", "@U@TA@Run$qqri"}
                                     << QStringList{} << QStringList{} << QStringList{};
}

void TestPackageDiff::exports()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QStringList, removed);
    QFETCH(QStringList, added);
    QFETCH(QStringList, changed);
    QTemporaryDir dir;
    // Builds a package with a name and exports but no units, writes it and loads it back. The two
    // calls below are arguments of one call and may run in either order, so each needs a file name
    // of its own.
    const auto write = [&](const QStringList& exports, const std::string& name) {
        BuiltPackage p{"Pkg", {}, {}, {}, {}};
        for (const QString& e : exports)
            p.exports.push_back(e.toStdString());
        const std::string path = dir.path().toStdString() + "/" + name;
        buildPackage(p).writeTo(path);
        return load(path);
    };
    const PackageComparison c = comparePackages(*write(before, "a.bpl"), *write(after, "b.bpl"));
    QCOMPARE(names(c.exportsRemoved), removed);
    QCOMPARE(names(c.exportsAdded), added);
    QStringList pairs;
    for (const ChangedExport& e : c.exportsChanged)
        pairs << QString::fromStdString(e.oldExport.name + " -> " + e.newExport.name);
    QCOMPARE(pairs, changed);
    // Added exports do not count against keepsOld(). With no units in these packages, removed and
    // changed exports alone decide it.
    QCOMPARE(c.keepsOld(), removed.isEmpty() && changed.isEmpty());
}

// A table that names a unit twice with other flags: each time is compared
// with the same time in the other build, so a package is the same as
// itself, and a build that drops the second time has removed it.
void TestPackageDiff::unitNamedTwice()
{
    QTemporaryDir dir;
    const std::string twice = dir.path().toStdString() + "/twice.bpl";
    const std::string once = dir.path().toStdString() + "/once.bpl";
    // Dup and DUP are one unit named twice, since case is ignored, with flags 0x00 and 0x04.
    // Matched by name alone, the second could be held against the first, and a package compared
    // with itself would report changed flags.
    buildPackage({"Pkg", {}, {}, {}, {{"Pkg", 0x01}, {"Dup", 0x00}, {"DUP", 0x04}}}).writeTo(twice);
    buildPackage({"Pkg", {}, {}, {}, {{"Pkg", 0x01}, {"Dup", 0x00}}}).writeTo(once);
    QVERIFY(comparePackages(*load(twice), *load(twice)).identical());
    const PackageComparison c = comparePackages(*load(twice), *load(once));
    // The first Dup meets its equal at 0x00, and DUP is left without a partner. A removed unit
    // makes keepsOld() false even though no export is gone.
    QCOMPARE(texts(c.unitsRemoved), QStringList{"DUP"});
    QVERIFY(c.unitFlagsChanged.empty());
    QVERIFY(!c.keepsOld());
}

// 0: NEW keeps everything of OLD; 2: something removed or changed; 1: a
// file that is no package.
void TestPackageDiff::cliStatus_data()
{
    QTest::addColumn<QString>("oldFile");
    QTest::addColumn<QString>("newFile");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("lastLine");
    QTest::newRow("same build") << "old"
                                << "old" << 0 << "The two builds are the same package.";
    QTest::newRow("export removed and changed") << "old"
                                                << "new" << 2
                                                << "NEW lacks exports or units of OLD: packages built against OLD "
                                                   "will not load with it.";
    QTest::newRow("unit removed") << "new"
                                  << "old" << 2
                                  << "NEW lacks exports or units of OLD: packages built against OLD will not load "
                                     "with it.";
    QTest::newRow("not a package") << "old"
                                   << "none" << 1 << "";
}

void TestPackageDiff::cliStatus()
{
    QFETCH(QString, oldFile);
    QFETCH(QString, newFile);
    QFETCH(int, exitCode);
    QFETCH(QString, lastLine);
    const auto path = [&](const QString& which) {
        return which == "none" ? m_dir.filePath("none.bpl") : m_dir.filePath(which + "/Comp70.bpl");
    };
    const CliRun run = runCli({"diff", path(oldFile), path(newFile)});
    QCOMPARE(run.exitCode, exitCode);
    // After a load failure standard output is empty, so there is no last line to compare and the
    // test ends in this branch.
    if (exitCode == 1) {
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.err.startsWith("Can't load package"), run.err.constData());
        return;
    }
    // Without trimmed() the newline at the end of the output would make the last piece an empty
    // string.
    QCOMPARE(QString::fromUtf8(run.out).trimmed().split('\n').last(), lastLine);
}

// A package built only with additions keeps OLD loadable; the text lists
// each section with its count and the declarations.
void TestPackageDiff::cliText()
{
    const CliRun run = runCli({"diff", m_old, m_new});
    QCOMPARE(run.exitCode, 2);
    // The whole text is compared, so a section with nothing to report, such as removed units, must
    // be left out together with its heading. PlainNew has no declaration, and its line ends after
    // the name.
    QCOMPARE(QString::fromUtf8(run.out),
             QString("Facts changed (1):\n"
                     "  description: Component library -> Component library, new build\n"
                     "Required packages added (1):\n"
                     "  vcl70.bpl\n"
                     "Contained units added (1):\n"
                     "  CompExtra\n"
                     "Exports removed (1):\n"
                     "  @Compunit@Helper$qqrv  __fastcall Compunit::Helper()\n"
                     "Exports added (2):\n"
                     "  @Compextra@Fresh$qqrv  __fastcall Compextra::Fresh()\n"
                     "  PlainNew\n"
                     "Exports changed (1):\n"
                     "  @Compunit@TWidget@Resize$qqrii  __fastcall Compunit::TWidget::Resize(int, int)\n"
                     "    now @Compunit@TWidget@Resize$qqriii  __fastcall Compunit::TWidget::Resize(int, int, int)\n"
                     "1 export removed, 2 added, 1 changed; 1 unit added, 0 removed; 1 fact changed\n"
                     "NEW lacks exports or units of OLD: packages built against OLD will not load with it.\n"));

    // A missing NEW argument also exits with 2, the same code as a build that lost something; the
    // empty standard output tells the two cases apart.
    const CliRun usage = runCli({"diff", m_old});
    QCOMPARE(usage.exitCode, 2);
    QVERIFY(usage.out.isEmpty());
}

void TestPackageDiff::cliJson()
{
    const CliRun run = runCli({"diff", "--json", m_old, m_new});
    QCOMPARE(run.exitCode, 2);
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(run.out, &error).object();
    // Comes before the fields are read, because a failed parse yields an empty object. The raw
    // output serves as the failure message.
    QVERIFY2(error.error == QJsonParseError::NoError, run.out.constData());
    QCOMPARE(o["old"].toString(), m_old);
    QCOMPARE(o["new"].toString(), m_new);
    QCOMPARE(o["keepsOld"].toBool(), false);
    const QJsonObject fact = o["facts"].toArray()[0].toObject();
    QCOMPARE(fact["fact"].toString(), QString("description"));
    QCOMPARE(fact["old"].toString(), QString("Component library"));
    QCOMPARE(o["requires"].toObject()["added"].toArray(), QJsonArray{"vcl70.bpl"});
    QCOMPARE(o["contains"].toObject()["added"].toArray(), QJsonArray{"CompExtra"});
    QCOMPARE(o["contains"].toObject()["flagsChanged"].toArray(), QJsonArray{});
    const QJsonObject exports = o["exports"].toObject();
    QCOMPARE(exports["removed"].toArray()[0].toObject()["declaration"].toString(),
             QString("__fastcall Compunit::Helper()"));
    // PlainNew is the second added export in name order. Its absent declaration must be null, as
    // an empty string would not pass isNull().
    QVERIFY(exports["added"].toArray()[1].toObject()["declaration"].isNull());
    const QJsonObject changed = exports["changed"].toArray()[0].toObject();
    QCOMPARE(changed["old"].toObject()["name"].toString(), QString("@Compunit@TWidget@Resize$qqrii"));
    QCOMPARE(changed["new"].toObject()["name"].toString(), QString("@Compunit@TWidget@Resize$qqriii"));
}

QTEST_GUILESS_MAIN(TestPackageDiff)
#include "tst_packagediff.moc"
