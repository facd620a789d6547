// The search by what packages contain: `quillon-cli find --unit, --class,
// --symbol` and `--duplicate-units` on the tree of support/ContentTree.h
// (dotted and undotted unit names, Delphi 3 names, letter case, files that
// are no package, SysInit and weak units), and the core's reading of only
// the package information for the unit condition.

#include "search/DuplicateUnits.h"
#include "search/PackageContent.h"
#include "support/CliRun.h"
#include "support/ContentTree.h"
#include "support/PackageBuilds.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace quillon;
using namespace quillon::test;

namespace {

// The rows of a text report as "path: matched", in the order printed.
QStringList reportedMatches(const QByteArray& out)
{
    // A row holds tab-separated cells: the name in cell 0, the folder in cell 1 and the matches in
    // cell 9.
    QStringList rows;
    for (const QByteArray& line : out.split('\n')) {
        // The newline that ends the report leaves one empty piece after the split, which is no
        // row.
        if (line.isEmpty())
            continue;
        const QList<QByteArray> cells = line.split('\t');
        // The cell count is checked before cell 9 is read. A malformed row is returned as the only
        // result, so the caller's comparison fails and prints it.
        if (cells.size() != 10)
            return {QStringLiteral("a row of %1 cells: ").arg(cells.size()) + QString::fromUtf8(line)};
        // Folder and name are joined with nothing between them, because the folder cell already
        // ends in a slash.
        rows << QString::fromUtf8(cells[1] + cells[0] + ": " + cells[9]);
    }
    return rows;
}

} // namespace

// The tests share one tree, written once before the first of them. A test that adds a file to it
// must take the file away again.
class TestFindContent : public QObject {
    Q_OBJECT

private:
    // The folder and all in it are deleted when the test object goes, so the tree must not be used
    // beyond that.
    QTemporaryDir m_dir;
    QString m_root;

    QString path(const QString& relative) const { return m_root + '/' + relative; }

private slots:
    void initTestCase()
    {
        // Checked first, because without a valid temporary folder m_root would become "/tree", at
        // the root of the file system.
        QVERIFY(m_dir.isValid());
        m_root = m_dir.path() + QStringLiteral("/tree");
        writeContentTree(m_root.toStdString());
    }

    void conditions_data()
    {
        QTest::addColumn<QStringList>("options");
        // "relative path: what matched", in any order (the subfolders come
        // in the order the file system lists them).
        QTest::addColumn<QStringList>("expected");
        // The expected rows start with the path relative to the tree, since the temporary folder
        // has another name on each run.
        const QString alpha = QStringLiteral("Alpha70.bpl: ");
        const QString beta = QStringLiteral("xe2/Beta160.bpl: ");
        const QString gamma = QStringLiteral("d3/Gamma.dpl: ");
        // The report gives each package's own spelling, hence CLASSES for Gamma. Beta is absent
        // because its unit is System.Classes, and a unit name must match as a whole.
        QTest::newRow("unit, undotted") << QStringList{"--unit", "Classes"}
                                        << QStringList{alpha + "unit Classes", gamma + "unit CLASSES"};
        QTest::newRow("unit, other case")
            << QStringList{"--unit", "cLASSES"} << QStringList{alpha + "unit Classes", gamma + "unit CLASSES"};
        QTest::newRow("unit, dotted") << QStringList{"--unit", "system.classes"}
                                      << QStringList{beta + "unit System.Classes"};
        // Beta holds Beta.Forms, but the last part of a dotted unit name is not enough. Classes
        // follow another rule, as the rows below show.
        QTest::newRow("unit, a part of a dotted name") << QStringList{"--unit", "Forms"} << QStringList{};
        QTest::newRow("unit, SysInit in every package")
            << QStringList{"--unit", "SysInit"}
            << QStringList{alpha + "unit SysInit", beta + "unit SysInit", gamma + "unit SysInit"};
        // A class is found by its last part alone, whatever unit it belongs to, and is reported
        // with the unit in front.
        QTest::newRow("class by its own name")
            << QStringList{"--class", "tstringlist"}
            << QStringList{alpha + "class Classes.TStringList", beta + "class System.Classes.TStringList",
                           gamma + "class CLASSES.TStringList"};
        QTest::newRow("class, dotted whole") << QStringList{"--class", "System.Classes.TStringList"}
                                             << QStringList{beta + "class System.Classes.TStringList"};
        // A name with a dot must equal the whole class name. Beta's System.Classes.TStringList
        // merely ends in this text and is not found.
        QTest::newRow("class, Delphi 7 unit")
            << QStringList{"--class", "Classes.TStringList"}
            << QStringList{alpha + "class Classes.TStringList", gamma + "class CLASSES.TStringList"};
        QTest::newRow("class by its type information")
            << QStringList{"--class", "Beta.Forms.TBetaData"} << QStringList{beta + "class Beta.Forms.TBetaData"};
        QTest::newRow("class, a unit is none") << QStringList{"--class", "Classes"} << QStringList{};
        QTest::newRow("class, a member is none") << QStringList{"--class", "Show"} << QStringList{};
        // A symbol condition matches any part of the name and ignores letter case, unlike the unit
        // and class conditions.
        QTest::newRow("symbol in the raw name") << QStringList{"--symbol", "tbetaform@show"}
                                                << QStringList{beta + "symbol @Beta@Forms@TBetaForm@Show$qqrv"};
        // The raw name has @ between its parts and no "::", so this text can only be found in the
        // readable declaration. The report still shows the raw name.
        QTest::newRow("symbol in the declaration") << QStringList{"--symbol", "TBetaForm::Show()"}
                                                   << QStringList{beta + "symbol @Beta@Forms@TBetaForm@Show$qqrv"};
        // All matching symbols of a package share one cell, joined by a semicolon and a blank.
        QTest::newRow("symbol, several found")
            << QStringList{"--symbol", "TStringList@"}
            << QStringList{alpha +
                               "symbol @Classes@TStringList@; symbol @Classes@TStringList@Add$qqrx17System@AnsiString",
                           beta + "symbol @System@Classes@TStringList@", gamma + "symbol CLASSES..TStringList@1A2B"};
        // The matches come out as unit, class, symbol, although the options name the symbol before
        // the class. Only Alpha has DoIt, so the other two packages drop out.
        QTest::newRow("every condition must hold")
            << QStringList{"--unit", "Classes", "--symbol", "DoIt", "--class", "TStringList"}
            << QStringList{alpha + "unit Classes; class Classes.TStringList; symbol @Alphaunit@DoIt$qqrv"};
        // Alpha and Gamma meet the unit condition and Beta the class condition, but no package
        // meets both, and a partial match gives no row.
        QTest::newRow("one condition failing")
            << QStringList{"--unit", "Classes", "--class", "TBetaForm"} << QStringList{};
    }
    void conditions()
    {
        QFETCH(QStringList, options);
        QFETCH(QStringList, expected);
        // The mask * lets every file through, including the two that are no package, which is what
        // the error text checked below relies on.
        const CliRun run = runCliWith(QStringList{"find"} + options + QStringList{m_root, "*"});
        // Rows that expect no match pass here too: finding nothing is not an error, and neither
        // are files left out.
        QCOMPARE(run.exitCode, 0);
        QStringList rows = reportedMatches(run.out);
        // Removes the root and the slash after it, which leaves the relative path the table uses.
        for (QString& row : rows)
            row.remove(0, m_root.size() + 1);
        // Both lists are sorted because the order of the subfolders is not fixed.
        rows.sort();
        expected.sort();
        QCOMPARE(rows, expected);
        // notes.bpl (text) and app.bpl (a program) are counted, never fatal.
        QCOMPARE(run.err, QByteArray("quillon-cli find: 2 files left out: not a package\n"));
    }

    void matchesInJson()
    {
        const CliRun run =
            runCliWith({"find", "--json", "--unit", "Beta.Forms", "--class", "TBetaForm", m_root, "*.bpl"});
        QCOMPARE(run.exitCode, 0);
        const QJsonArray files = QJsonDocument::fromJson(run.out).array();
        // The count is checked before element 0 is read, so a missing row fails here and not as an
        // empty name below.
        QCOMPARE(files.size(), 1);
        const QJsonObject beta = files[0].toObject();
        QCOMPARE(beta["name"].toString(), QStringLiteral("Beta160.bpl"));
        const QJsonArray matches = beta["matches"].toArray();
        // In JSON each match is an object of its own with kind and text apart, where the text
        // report joins them into one cell.
        QCOMPARE(matches.size(), 2);
        QCOMPARE(matches[0].toObject()["kind"].toString(), QStringLiteral("unit"));
        QCOMPARE(matches[0].toObject()["text"].toString(), QStringLiteral("Beta.Forms"));
        QCOMPARE(matches[1].toObject()["kind"].toString(), QStringLiteral("class"));
        // The condition named only TBetaForm, yet the match carries the full name with its unit.
        QCOMPARE(matches[1].toObject()["text"].toString(), QStringLiteral("Beta.Forms.TBetaForm"));

        // Without a condition the rows have no matches at all.
        const CliRun plain = runCliWith({"find", "--json", m_root, "Alpha70.bpl"});
        // The plain search must find its file first; otherwise the missing key below would prove
        // nothing.
        QCOMPARE(QJsonDocument::fromJson(plain.out).array().size(), 1);
        QVERIFY(!QJsonDocument::fromJson(plain.out).array()[0].toObject().contains("matches"));
    }

    void unitConditionReadsOnlyPackageInformation()
    {
        // A package whose export directory is gone still answers the unit
        // condition; the class condition, which needs it, finds no package.
        QTemporaryDir dir;
        // The package holds the unit CutUnit in its package information and the class TCut through
        // an export, so each condition draws on a different part of the file.
        PeFile f = buildPackage({"Cut", {}, {"@Cutunit@TCut@"}, {}, {{"Cut", 0x01}, {"CutUnit", 0x00}}});
        // The export directory is the first entry of the table and its RVA the first field, so the
        // table's own offset is the place to write. This must come before the file is written out.
        f.put32(f.layout.dataDirectories, 0x7FFF0000); // the export directory's RVA
        const std::string file = (dir.path() + "/Cut70.bpl").toStdString();
        f.writeTo(file);
        const std::vector<ContentCondition> unit{{ContentKind::Unit, "cutunit"}};
        const auto byUnit = checkPackageContent(file, unit);
        QVERIFY(byUnit);
        // A result only says that the file could be read; meetsAll says whether the conditions
        // hold, so both are checked.
        QVERIFY(byUnit->meetsAll);
        QCOMPARE(matchesText(byUnit->matches), std::string("unit CutUnit"));
        const std::vector<ContentCondition> cls{{ContentKind::Class, "TCut"}};
        // The check fails as a whole here. A package that was read but lacks the class would give
        // a result with meetsAll false instead.
        QVERIFY(!checkPackageContent(file, cls));

        // And the other way round: a module without package information
        // answers the symbol condition from its exports, not the unit one.
        const std::string noInfo = QUILLON_FIXTURES_DIR "/NoInfo.dpl";
        const std::vector<ContentCondition> symbol{{ContentKind::Symbol, "finalize"}};
        const auto bySymbol = checkPackageContent(noInfo, symbol);
        QVERIFY(bySymbol);
        QCOMPARE(matchesText(bySymbol->matches), std::string("symbol Finalize"));
        // The kind of error is compared because a missing unit and missing package information are
        // different outcomes, and only the second is an error.
        QCOMPARE(checkPackageContent(noInfo, unit).kind(), ErrorKind::NotAPackage);
    }

    void optionErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("message");
        // The option stands last, so there is no argument left to take as its value.
        QTest::newRow("no value") << QStringList{"find", "/", "*", "--unit"} << QByteArray("--unit needs a unit name");
        // An empty text is part of every name, so as a condition it would match every symbol; it
        // is refused like a missing value.
        QTest::newRow("empty value") << QStringList{"find", "--symbol", "", "/", "*"}
                                     << QByteArray("--symbol needs a text");
        QTest::newRow("duplicates with a condition")
            << QStringList{"find", "--duplicate-units", "--unit", "X", "/"}
            << QByteArray("--duplicate-units takes no --unit, --class or --symbol");
        QTest::newRow("duplicates without a folder")
            << QStringList{"find", "--duplicate-units"} << QByteArray("expected FOLDER and at most MASK");
    }
    void optionErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, message);
        const CliRun run = runCliWith(args);
        // Code 2 also means that duplicates were found, so the message has to be checked to tell a
        // usage error apart.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), run.err.constData());
    }

    void duplicateUnits()
    {
        // A link to Alpha beside the others is the same package, not a
        // second holder of its units.
        QVERIFY(::symlink("../Alpha70.bpl", path("xe2/AlphaLink.bpl").toUtf8().constData()) == 0);
        const CliRun run = runCliWith({"find", "--duplicate-units", m_root});
        // The link goes before the first check, because a failing check leaves the function at
        // once and would leave the link in the shared tree.
        QFile::remove(path("xe2/AlphaLink.bpl"));
        // Exit code 2 reports that duplicates exist, and the run without any ends with 0. The
        // output has one line per unit, with the unit first and its packages after it, separated
        // by tabs.
        QCOMPARE(run.exitCode, 2);
        // SysInit and the weak unit Shared lie in every package: no duplicate.
        QCOMPARE(run.out, ("Classes\t" + path("Alpha70.bpl") + "\t" + path("d3/Gamma.dpl") + "\n").toUtf8());
        QCOMPARE(run.err, QByteArray("quillon-cli find: 2 files left out: not a package\n"));

        // The mask covers both .bpl and .dpl, so Alpha and Gamma are compared although their
        // extensions differ.
        const CliRun json = runCliWith({"find", "--duplicate-units", "--json", m_root, "*.?pl"});
        QCOMPARE(json.exitCode, 2);
        const QJsonArray units = QJsonDocument::fromJson(json.out).array();
        QCOMPARE(units.size(), 1);
        QCOMPARE(units[0].toObject()["unit"].toString(), QStringLiteral("Classes"));
        QCOMPARE(units[0].toObject()["packages"].toArray().size(), 2);

        // Without Gamma (the mask leaves it out) nothing is held twice.
        const CliRun none = runCliWith({"find", "--duplicate-units", m_root, "*.bpl"});
        // Beta remains beside Alpha, but System.Classes and Classes are different units, so they
        // are no duplicate.
        QCOMPARE(none.exitCode, 0);
        QCOMPARE(none.out, QByteArray());
    }

    void duplicateUnitsKeepFirstSpellingAndOrder()
    {
        QTemporaryDir dir;
        const std::string root = dir.path().toStdString();
        // Zeta stands before Shared.Part here and after it in the second package, and the letter
        // case differs too, so both the order and the spelling of the result can be checked.
        buildPackage({"One", {}, {}, {}, {{"One", 0x01}, {"Zeta", 0}, {"Shared.Part", 0}}})
            .writeTo(root + "/One70.bpl");
        // The subfolder has to exist before the second package can be written into it.
        QDir().mkpath(dir.path() + "/sub");
        buildPackage({"Two", {}, {}, {}, {{"Two", 0x01}, {"shared.part", 0}, {"ZETA", 0}}})
            .writeTo(root + "/sub/Two70.bpl");
        DuplicateUnitFinder finder;
        // The order of the calls matters: the first package added gives the spelling of a unit and
        // comes first in its list of packages.
        QVERIFY(finder.add(root + "/One70.bpl"));
        QVERIFY(finder.add(root + "/sub/Two70.bpl"));
        // A file that cannot be read returns false and is counted as skipped, while the packages
        // already added stay in place.
        QVERIFY(!finder.add(root + "/missing.bpl"));
        const std::vector<DuplicateUnit> found = finder.duplicates();
        QCOMPARE(found.size(), size_t(2));
        // The result is in order of the unit names, so Shared.Part comes first although Zeta was
        // listed before it in package One.
        QCOMPARE(found[0].unit, std::string("Shared.Part"));
        // Package One was added first, so its Zeta is kept and not the ZETA of package Two.
        QCOMPARE(found[1].unit, std::string("Zeta"));
        QCOMPARE(found[1].packages, (std::vector<std::string>{root + "/One70.bpl", root + "/sub/Two70.bpl"}));
        // Only the packages that could be read count here; the missing file appears in the skipped
        // count alone.
        QCOMPARE(finder.packageCount(), size_t(2));
        QCOMPARE(finder.skippedCount(), size_t(1));
    }
};

QTEST_GUILESS_MAIN(TestFindContent)
#include "tst_findcontent.moc"
