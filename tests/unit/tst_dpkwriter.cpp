// The package source writer: the two worked examples as golden files (the
// date and time lines compared by form), the header in several locales, and
// tables of the cases where the text changes shape.

#include "dcp/CompiledPackageReader.h"
#include "dpk/DpkWriter.h"
#include "package/LoadedPackage.h"
#include "support/PeBuilder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <vector>

using namespace quillon;

namespace {

// Checks the text of package sources built from packages and from compiled packages. Inputs are
// either filled in by hand, as in the worked example that most table rows copy and change, or read
// from fixture files and from a package built on the spot. The text is then split into lines,
// which also checks the line ends, and compared with a golden file or with a list of expected
// lines. The body tests skip the seven header lines, since two of them depend on the clock. The
// directive block expected in the tables comes from the golden file, so a change there reaches
// those rows too.
QByteArray readFixture(const QString& name)
{
    QFile f(QStringLiteral(QUILLON_FIXTURES_DIR "/dpk/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}

// Splits a text into its lines, checking that each one (the last too) ends
// with CR LF and that no CR or LF stands anywhere else.
QList<QByteArray> crlfLines(const QByteArray& text)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    // The text "a", CR LF, "b", CR LF gives two lines with no empty one after them; an empty text
    // gives an empty list.
    while (start < text.size()) {
        const qsizetype cr = text.indexOf("\r\n", start);
        if (cr < 0) {
            // qFail only records the failure and does not leave the function, so the return is
            // needed to stop the loop.
            QTest::qFail("text does not end with CR LF", __FILE__, __LINE__);
            return {};
        }
        const QByteArray line = text.mid(start, cr - start);
        // The line ends at the first CR LF after its start, so a CR or LF within it is a stray
        // one: "a", CR, CR LF leaves a line that still holds one CR.
        if (line.contains('\r') || line.contains('\n')) {
            QTest::qFail("a bare CR or LF inside a line", __FILE__, __LINE__);
            return {};
        }
        lines << line;
        start = cr + 2;
    }
    return lines;
}

// Compares a generated text with a golden file: every line byte for byte,
// except the date and time lines, whose values must read back in the
// user's short date and long time formats.
void compareWithGolden(const std::string& generated, const QString& goldenName)
{
    const QByteArray text = QByteArray::fromStdString(generated);
    // A byte order mark would stand before the first comment line; this text is expected in
    // single-byte form, so neither the mark nor a null byte may appear.
    QVERIFY(!text.startsWith("\xEF\xBB\xBF"));
    QVERIFY(!text.contains('\0'));
    const QList<QByteArray> got = crlfLines(text);
    const QList<QByteArray> want = crlfLines(readFixture(goldenName));
    // Must come before the loop: a failed compare returns from this helper, so want[i] stays in
    // range below.
    QCOMPARE(got.size(), want.size());
    const QLocale locale = QLocale::system();
    for (qsizetype i = 0; i < got.size(); ++i) {
        if (i == 4 || i == 5) {
            // The label "//        Date : " is 2 + 8 + 4 + 3 = 17 characters long, and the one for
            // the time has the same length. Only the label is taken from the golden file; the
            // value differs from run to run.
            const QByteArray prefix = want[i].left(17);
            QVERIFY2(got[i].startsWith(prefix), got[i].constData());
            const QString value = QString::fromLatin1(got[i].mid(17));
            // The value is read back with the format the writer offers for this locale; text that
            // does not fit it gives an invalid date or time.
            if (i == 4)
                QVERIFY2(locale.toDate(value, dpkDateFormat(locale)).isValid(), qPrintable(value));
            else
                QVERIFY2(locale.toTime(value, dpkTimeFormat(locale)).isValid(), qPrintable(value));
            continue;
        }
        QCOMPARE(got[i], want[i]);
    }
}

// The starting point for the table rows. The package name and library suffix are not set, so the
// package line has to come from the file name: DemoPkg.dpl gives DemoPkg. The run-only and
// never-build flags are not set either, and the rows count on them being off.
DplSourceInputs workedExampleInputs()
{
    DplSourceInputs in;
    in.sourceFileName = "C:\\Components\\DemoPkg.dpl";
    in.baseAddress = 0x51F00000;
    in.description = "Demo Components";
    in.designOnly = true;
    in.requiredPackages = {"vcl30"};
    in.containedUnits = {"DemoEdit", "DemoReg"};
    return in;
}

// The lines of a text from line 8 (the package line) on.
QList<QByteArray> body(const std::string& text)
{
    // Indexes 0 to 6 are the header, whose last line is empty, so index 7 is the package line.
    return crlfLines(QByteArray::fromStdString(text)).mid(7);
}

// The twenty directive lines as the golden file has them.
QList<QByteArray> directives()
{
    // In the golden file index 7 is the package line and index 8 an empty line, so the block takes
    // indexes 9 to 28.
    return crlfLines(readFixture("DemoPkg-dpl.dpk.golden")).mid(9, 20);
}

QList<QByteArray> lines(std::initializer_list<const char*> l)
{
    QList<QByteArray> out;
    for (const char* s : l)
        out << QByteArray(s);
    return out;
}

// Restores the current folder when a test is done with it.
struct CurrentFolderGuard {
    // The folder is saved when the guard is made, so the guard must exist before the current
    // folder is changed.
    QString saved = QDir::currentPath();
    ~CurrentFolderGuard() { QDir::setCurrent(saved); }
};

} // namespace

// Qt Test keeps column values in its own typed storage, and these types must be known to the
// meta-type system to be used in addColumn and QFETCH.
Q_DECLARE_METATYPE(DplSourceInputs)
Q_DECLARE_METATYPE(DcpContents)

class TestDpkWriter : public QObject {
    Q_OBJECT

private slots:
    void dplWorkedExample();
    void dcpWorkedExample();
    void header_data();
    void header();
    void dplCases_data();
    void dplCases();
    void dplFromFixture();
    void dplFromBuiltPackage();
    void dcpCases_data();
    void dcpCases();
    void dcpPackageNameFromSavedFile();
};

void TestDpkWriter::dplWorkedExample()
{
    compareWithGolden(buildDpkFromPackage(workedExampleInputs()), "DemoPkg-dpl.dpk.golden");
}

void TestDpkWriter::dcpWorkedExample()
{
    // The header names the compiled package as chosen; a file really named
    // "C:\Lib\DemoPkg.dcp" (backslashes are plain characters here) in the
    // current folder gives exactly the example's text.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Declared after the temporary folder and therefore destroyed before it: the process leaves
    // the folder before the folder is removed.
    CurrentFolderGuard guard;
    QVERIFY(QDir::setCurrent(dir.path()));
    QVERIFY(
        QFile::copy(QStringLiteral(QUILLON_FIXTURES_DIR "/dpk/DemoPkg.dcp"), QStringLiteral("C:\\Lib\\DemoPkg.dcp")));
    // The first path is read and appears in the header; the second gives the name on the package
    // line.
    const Result<std::string> text = buildDpkFromDcp("C:\\Lib\\DemoPkg.dcp", "C:\\Src\\DemoPkg.dpk");
    QVERIFY2(text.ok(), text ? "" : text.error().c_str());
    compareWithGolden(*text, "DemoPkg-dcp.dpk.golden");
}

void TestDpkWriter::header_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("date");
    QTest::addColumn<QByteArray>("time");
    QTest::newRow("German") << "de_DE" << QByteArray("14.12.98") << QByteArray("10:15:30");
    QTest::newRow("US: AM/PM kept, zone dropped") << "en_US" << QByteArray("12/14/98") << QByteArray("10:15:30 AM");
    QTest::newRow("Catalan: bracketed zone dropped") << "ca_ES" << QByteArray("14/12/98") << QByteArray("10:15:30");
    QTest::newRow("Russian") << "ru_RU" << QByteArray("14.12.1998") << QByteArray("10:15:30");
    QTest::newRow("Belarusian: zone after a comma dropped")
        << "be_BY" << QByteArray("14.12.98") << QByteArray("10:15:30");
    QTest::newRow("Chinese (Taiwan): day period and zone dropped")
        << "zh_TW" << QByteArray("1998/12/14") << QByteArray("10:15:30");
}

void TestDpkWriter::header()
{
    QFETCH(QString, locale);
    QFETCH(QByteArray, date);
    QFETCH(QByteArray, time);
    const std::string h =
        buildDpkHeaderAt("C:\\Lib\\My Pkg.dpl", QDate(1998, 12, 14), QTime(10, 15, 30), QLocale(locale));
    const QList<QByteArray> l = crlfLines(QByteArray::fromStdString(h));
    QCOMPARE(l.size(), 7);
    QCOMPARE(l[0], QByteArray("// Rebuilt by Quillon v0.3beta"));
    // The second line's wording is left open; it only has to hold something after the comment sign
    // and space.
    QVERIFY(l[1].startsWith("// ") && l[1].size() > 3);
    QCOMPARE(l[2], QByteArray("// "));
    QCOMPARE(l[3], QByteArray("// Source File : C:\\Lib\\My Pkg.dpl"));
    QCOMPARE(l[4], "//        Date : " + date);
    QCOMPARE(l[5], "//        Time : " + time);
    // The empty seventh line is part of the header, and body() relies on it when it skips seven
    // lines.
    QCOMPARE(l[6], QByteArray());
}

void TestDpkWriter::dplCases_data()
{
    QTest::addColumn<DplSourceInputs>("inputs");
    QTest::addColumn<QByteArray>("sourceLine");
    QTest::addColumn<QByteArray>("packageLine");
    QTest::addColumn<QList<QByteArray>>("tail"); // from the image base line on

    // Rows change the shared variable "in" and set it back to this base where needed. Some later
    // rows build on the row before instead, so moving a row can change its inputs.
    const DplSourceInputs base = workedExampleInputs();
    const QByteArray src = "// Source File : C:\\Components\\DemoPkg.dpl";
    const QByteArray pkg = "package DemoPkg;";
    const auto lists = lines({"", "requires", " vcl30;", "", "contains", " DemoEdit,", " DemoReg;", "", "end."});

    DplSourceInputs in = base;
    // With no description the whole directive line goes, while the empty line before it stays.
    in.description.clear();
    QTest::newRow("no description") << in << src << pkg
                                    << lines({"{$IMAGEBASE $51F00000}", "", "{$DESIGNONLY}", "{$IMPLICITBUILD ON}"}) +
                                           lists;
    in = base;
    // A quote inside a Pascal string is written twice, so It's becomes It''s.
    in.description = "It's mine";
    QTest::newRow("quote doubled") << in << src << pkg
                                   << lines({"{$IMAGEBASE $51F00000}", "", "{$DESCRIPTION 'It''s mine' }",
                                             "{$DESIGNONLY}", "{$IMPLICITBUILD ON}"}) +
                                          lists;
    in = base;
    // The literal is split because the f after \xFC would otherwise be read as a further hex
    // digit. The bytes must come out as they went in, including 0x80 and the braces.
    in.description = "Pr\xFC"
                     "fkomponenten f\xFCr \x80 {x}";
    QTest::newRow("description bytes unchanged") << in << src << pkg
                                                 << lines({"{$IMAGEBASE $51F00000}", "",
                                                           "{$DESCRIPTION 'Pr\xFC"
                                                           "fkomponenten f\xFCr \x80 {x}' }",
                                                           "{$DESIGNONLY}", "{$IMPLICITBUILD ON}"}) +
                                                        lists;

    // Makes a row's inputs and expected lines together. The description is cleared so that only
    // the usage lines vary between the image base and the lists.
    const auto flagged = [&](bool design, bool run, bool never, std::initializer_list<const char*> usage) {
        DplSourceInputs f = base;
        f.description.clear();
        f.designOnly = design;
        f.runOnly = run;
        f.neverBuild = never;
        return std::pair{f, lines({"{$IMAGEBASE $51F00000}", ""}) + lines(usage) + lists};
    };
    for (const auto& [name, row] : std::vector<std::pair<const char*, std::pair<DplSourceInputs, QList<QByteArray>>>>{
             {"run-only alone", flagged(false, true, false, {"{$RUNONLY}", "{$IMPLICITBUILD ON}"})},
             {"both usage flags in order",
              flagged(true, true, false, {"{$DESIGNONLY}", "{$RUNONLY}", "{$IMPLICITBUILD ON}"})},
             {"no usage flag", flagged(false, false, false, {"{$IMPLICITBUILD ON}"})},
             {"never-build", flagged(false, false, true, {"{$IMPLICITBUILD OFF}"})},
         })
        QTest::newRow(name) << row.first << src << pkg << row.second;

    in = base;
    in.description.clear();
    // The image base has eight digits, so 0x400000 is written as 00400000. The two required names
    // show the separators: a comma after the first, a semicolon after the last.
    in.baseAddress = 0x00400000;
    in.requiredPackages = {"vcl30", "vclx30"};
    QTest::newRow("image base padded, two required")
        << in << src << pkg
        << lines({"{$IMAGEBASE $00400000}", "", "{$DESIGNONLY}", "{$IMPLICITBUILD ON}", "", "requires", " vcl30,",
                  " vclx30;", "", "contains", " DemoEdit,", " DemoReg;", "", "end."});
    // The address is written as an unsigned number. With nothing required the requires clause is
    // left out, but the contains clause stays even when it has no units.
    in.baseAddress = 0x80000000;
    in.requiredPackages.clear();
    in.containedUnits.clear();
    QTest::newRow("top bit set, empty lists")
        << in << src << pkg
        << lines({"{$IMAGEBASE $80000000}", "", "{$DESIGNONLY}", "{$IMPLICITBUILD ON}", "", "contains", "", "end."});
    // The required list is still empty from the row before, so the requires clause is absent here
    // too.
    in.baseAddress = 0xABCDEF01;
    in.containedUnits = {"One"};
    QTest::newRow("hex upper case, one unit") << in << src << pkg
                                              << lines({"{$IMAGEBASE $ABCDEF01}", "", "{$DESIGNONLY}",
                                                        "{$IMPLICITBUILD ON}", "", "contains", " One;", "", "end."});

    in = base;
    // Only the last extension is cut from the file name, so the dot in My.Pkg survives.
    in.sourceFileName = "C:\\Comp\\My.Pkg.dpl";
    QTest::newRow("dotted package name") << in << QByteArray("// Source File : C:\\Comp\\My.Pkg.dpl")
                                         << QByteArray("package My.Pkg;")
                                         << lines({"{$IMAGEBASE $51F00000}", "", "{$DESCRIPTION 'Demo Components' }",
                                                   "{$DESIGNONLY}", "{$IMPLICITBUILD ON}"}) +
                                                lists;
    {
        // A copy, so that the package name and suffix set here do not reach the row after this
        // block, which needs its name taken from the file name.
        DplSourceInputs later = in;
        later.sourceFileName = "/lib/vcl70.bpl";
        later.packageName = "vcl";
        // The suffix gets its own directive between the description and the usage flags, and the
        // package line then reads vcl rather than vcl70.
        later.libSuffix = "70";
        QTest::newRow("package name and library suffix")
            << later << QByteArray("// Source File : /lib/vcl70.bpl") << QByteArray("package vcl;")
            << lines({"{$IMAGEBASE $51F00000}", "", "{$DESCRIPTION 'Demo Components' }", "{$LIBSUFFIX '70'}",
                      "{$DESIGNONLY}", "{$IMPLICITBUILD ON}"}) +
                   lists;
    }
    // Each two-byte UTF-8 letter must become one byte: C3 B6 gives F6 and C3 9F gives DF, in both
    // the source line and the package line. The literal is split because e is a hex digit.
    in.sourceFileName = "/home/me/Gr\xC3\xB6\xC3\x9F"
                        "e.dpl"; // a UTF-8 file name
    QTest::newRow("file name in the ANSI code page")
        << in
        << QByteArray("// Source File : /home/me/Gr\xF6\xDF"
                      "e.dpl")
        << QByteArray("package Gr\xF6\xDF"
                      "e;")
        << lines({"{$IMAGEBASE $51F00000}", "", "{$DESCRIPTION 'Demo Components' }", "{$DESIGNONLY}",
                  "{$IMPLICITBUILD ON}"}) +
               lists;
}

void TestDpkWriter::dplCases()
{
    QFETCH(DplSourceInputs, inputs);
    QFETCH(QByteArray, sourceLine);
    QFETCH(QByteArray, packageLine);
    QFETCH(QList<QByteArray>, tail);
    const std::string text = buildDpkFromPackage(inputs);
    const QList<QByteArray> all = crlfLines(QByteArray::fromStdString(text));
    // value() gives an empty array for a missing line, so a text that is too short fails the
    // compare instead of reading out of range.
    QCOMPARE(all.value(3), sourceLine);
    QCOMPARE(body(text), (QList<QByteArray>{packageLine, ""} + directives() + tail));
}

void TestDpkWriter::dplFromFixture()
{
    // The fixture is the worked example's package with the run-only flag set
    // as well.
    const std::string path = QUILLON_FIXTURES_DIR "/DemoPkg.dpl";
    // An empty lookup is passed, so no file is searched for and vcl30 has to come through from the
    // package itself.
    const DplSourceInputs in = dplSourceInputs(**LoadedPackage::create(path), OwnNameLookup{});
    QCOMPARE(in.sourceFileName, path);
    QCOMPARE(in.baseAddress, 0x51F00000u);
    QCOMPARE(in.description, std::string("Demo Components"));
    QVERIFY(in.designOnly);
    QVERIFY(in.runOnly);
    QVERIFY(!in.neverBuild);
    QCOMPARE(in.requiredPackages, std::vector<std::string>{"vcl30"});
    QCOMPARE(in.containedUnits, (std::vector<std::string>{"DemoEdit", "DemoReg"}));

    QList<QByteArray> want = body(readFixture("DemoPkg-dpl.dpk.golden").toStdString());
    // The golden text comes from inputs without the run-only flag, so its line is added where the
    // writer puts it, directly after the design-only line.
    want.insert(want.indexOf("{$DESIGNONLY}") + 1, "{$RUNONLY}");
    QCOMPARE(body(buildDpkFromPackage(in)), want);
}

void TestDpkWriter::dplFromBuiltPackage()
{
    // The lists come out as the window's sorted list boxes hold them:
    // ignoring case, the main unit and SysInit (any case) left out.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string path = (dir.path() + "/Sorted.dpl").toStdString();
    // Names are given out of order and in mixed case. Two units carry the flag 0x01, Sorted and
    // Aux, and both are missing from the expected list; Alpha with 0x04 is kept.
    test::PeBuilder()
        .packageExports()
        .imageBase(0x00400000)
        .packageInfo(
            {0x40000001,
             {"vclx30", "VCL30", "dss30"},
             {{"Sorted", 0x01}, {"SYSINIT", 0x00}, {"zeta", 0x00}, {"Alpha", 0x04}, {"beta", 0x00}, {"Aux", 0x01}}})
        .build()
        .writeTo(path);
    const DplSourceInputs in = dplSourceInputs(**LoadedPackage::create(path), OwnNameLookup{});
    // A plain byte order would put VCL30 first, since capitals sort before small letters; ignoring
    // case, dss30 comes first and VCL30 precedes vclx30 because 3 sorts before x.
    QCOMPARE(in.requiredPackages, (std::vector<std::string>{"dss30", "VCL30", "vclx30"}));
    QCOMPARE(in.containedUnits, (std::vector<std::string>{"Alpha", "beta", "zeta"}));
    QVERIFY(in.description.empty());
    QVERIFY(in.neverBuild && !in.designOnly && !in.runOnly);
    QCOMPARE(in.baseAddress, 0x00400000u);
    const QList<QByteArray> want =
        QList<QByteArray>{"package Sorted;", ""} + directives() +
        lines({"{$IMAGEBASE $00400000}", "", "{$IMPLICITBUILD OFF}", "", "requires", " dss30,", " VCL30,", " vclx30;",
               "", "contains", " Alpha,", " beta,", " zeta;", "", "end."});
    QCOMPARE(body(buildDpkFromPackage(in)), want);
}

void TestDpkWriter::dcpCases_data()
{
    QTest::addColumn<DcpContents>("contents");
    QTest::addColumn<QList<QByteArray>>("tail"); // from the line after the package line's empty line

    // Header bytes not set here count as zero, as the last row of this table shows.
    DcpContents c;
    c.requiredPackages = {"vcl30"};
    // Unlike the lists read from a package, these are written in the order given, and SysInit is
    // not left out at this stage.
    c.containedUnits = {"SysInit", "DemoEdit"};
    c.header[20] = 0x00;
    // The image base is read from bytes 20 to 23, lowest byte first: 0x40 in the third of them
    // gives 00400000.
    c.header[22] = 0x40; // image base 00400000
    const auto lists = lines({"", "requires", " vcl30;", "", "contains", " SysInit,", " DemoEdit;", "", "end."});

    QTest::newRow("no file: no resource line")
        << c << directives() + lines({"{$IMAGEBASE $00400000}", "", "{$IMPLICITBUILD ON}"}) + lists;
    DcpContents two = c;
    // Each file gets a resource line, and these stand before the directive block, which is why the
    // expected tail begins so early.
    two.files = {"DemoPkg.res", "Extra.res"};
    QTest::newRow("two files in file order")
        << two
        << lines({"{$R DemoPkg.res}", "{$R Extra.res}"}) + directives() +
               lines({"{$IMAGEBASE $00400000}", "", "{$IMPLICITBUILD ON}"}) + lists;
    // Zero in byte 29 gives ON in the other rows; the smallest and largest nonzero values must
    // both give OFF, so the byte is tested against zero and not against 1.
    for (uint8_t b : {uint8_t(1), uint8_t(255)}) {
        DcpContents nb = c;
        nb.header[29] = b;
        QTest::newRow(qPrintable(QStringLiteral("build byte %1").arg(b)))
            << nb << directives() + lines({"{$IMAGEBASE $00400000}", "", "{$IMPLICITBUILD OFF}"}) + lists;
    }
    DcpContents top = c;
    top.header[22] = 0x00;
    // Byte 23 is the highest of the four, so 0x80 there sets the top bit and gives 80000000.
    top.header[23] = 0x80;
    QTest::newRow("image base with the top bit")
        << top << directives() + lines({"{$IMAGEBASE $80000000}", "", "{$IMPLICITBUILD ON}"}) + lists;
    DcpContents none;
    QTest::newRow("empty lists, zero header")
        << none
        << directives() + lines({"{$IMAGEBASE $00000000}", "", "{$IMPLICITBUILD ON}", "", "contains", "", "end."});
}

void TestDpkWriter::dcpCases()
{
    QFETCH(DcpContents, contents);
    QFETCH(QList<QByteArray>, tail);
    // The path only supplies the source line; the package name is passed on its own.
    const std::string text = buildDpkFromDcpContents(contents, "C:\\Lib\\DemoPkg.dcp", "DemoPkg");
    QCOMPARE(crlfLines(QByteArray::fromStdString(text)).value(3), QByteArray("// Source File : C:\\Lib\\DemoPkg.dcp"));
    QCOMPARE(body(text), (QList<QByteArray>{"package DemoPkg;", ""} + tail));
}

void TestDpkWriter::dcpPackageNameFromSavedFile()
{
    // The package line takes the saved file's name; the unit left out of the
    // contains list is still the one named like the compiled package.
    const Result<std::string> built = buildDpkFromDcp(QUILLON_FIXTURES_DIR "/dpk/DemoPkg.dcp", "C:\\Src\\Other.dpk");
    QVERIFY(built.ok());
    const std::string& text = *built;
    QList<QByteArray> want = body(readFixture("DemoPkg-dcp.dpk.golden").toStdString());
    // Only the package line differs from the golden text. If the omitted unit were picked by the
    // saved name Other, the contains list would differ as well.
    want[0] = "package Other;";
    QCOMPARE(body(text), want);
    QCOMPARE(crlfLines(QByteArray::fromStdString(text)).value(3),
             QByteArray("// Source File : " QUILLON_FIXTURES_DIR "/dpk/DemoPkg.dcp"));
}

QTEST_GUILESS_MAIN(TestDpkWriter)
#include "tst_dpkwriter.moc"
