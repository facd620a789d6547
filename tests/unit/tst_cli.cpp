// The command-line tool's plain-text output on names, descriptions and paths
// that hold control characters: each is shown as \xNN, none reaches the
// terminal as it stands.

#include "support/CliRun.h"
#include "support/PeBuilder.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <string>

#include <fcntl.h>
#include <unistd.h>

using namespace quillon::test;

namespace {

// Where the first control character that a terminal would obey stands in
// the output (a C0 control other than tab and line feed, DEL, or a C1
// control in UTF-8), or -1.
qsizetype rawControlAt(const QByteArray& out)
{
    // The scan works on bytes, before any decoding. Tab and line feed pass, since the tool's own
    // output uses them to part columns and lines.
    for (qsizetype i = 0; i < out.size(); ++i) {
        // Where char is signed, a byte such as 0xC3 would compare as a negative number, fall below
        // 0x20 and make every name with an umlaut look like a control character. The cast keeps
        // the range at 0 to 255.
        const auto c = static_cast<unsigned char>(out[i]);
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F)
            return i;
        // UTF-8 writes U+0080 to U+009F as C2 80 to C2 9F, while C2 A0 and above are printable. So
        // C2 9B is reported and C2 A9 is not. The size test comes first because a C2 may be the
        // last byte of the output.
        if (c == 0xC2 && i + 1 < out.size() && static_cast<unsigned char>(out[i + 1]) <= 0x9F)
            return i;
    }
    // No byte index can be -1, so callers compare with it to say that nothing was found.
    return -1;
}

using Run = quillon::test::CliRun;

// With the default, CP1252, the byte 0x9B in a stored name decodes to a printable quote. A caller
// that wants it decoded as a control character has to pass another code page.
Run runCli(const QStringList& args, const QString& codepage = QStringLiteral("CP1252"))
{
    return quillon::test::runCliWith(args, {{QStringLiteral("QUILLON_CODEPAGE"), codepage}});
}

} // namespace

// Qt Test runs initTestCase once, before the first data function, so the rows may already use
// m_package. A slot with a _data partner runs once for each row.
class TestCli : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void controlCharactersEscaped_data();
    void controlCharactersEscaped();
    void findEscapesPaths();
    void infoLaterForms_data();
    void infoLaterForms();
    void usageErrors_data();
    void usageErrors();

private:
    // Holds the packages and folders that the slots write, and deletes them when the test object
    // goes. Slots share it, so each uses file names of its own.
    QTemporaryDir m_dir;
    QString m_package; // its file name holds ESC too
};

void TestCli::initTestCase()
{
    // When a check fails in initTestCase, Qt Test skips the other slots, so none of them runs on a
    // folder that does not exist.
    QVERIFY(m_dir.isValid());
    // A member whose name retitles the window, rings the bell and clears the
    // screen; one with a tab and a line feed; a class that turns the text
    // red; a required package that blinks; a unit with DEL and one with the
    // byte 0x9B (a C1 control in ISO-8859-1, a printable quote in
    // Windows-1252).
    const PeFile f = PeBuilder()
                         .packageExports()
                         .addExport("Evil..TBad@a", 10)
                         .addExport("Evil.TBad.\x1b]0;owned\x07\x1b[2J@x", 11)
                         .addExport("Evil.TBad.Two\tCols\nRows@y", 12)
                         .addExport("Evil..T\x1b[31mRed", 13)
                         .addExport("Evil.T\x1b[31mRed.Go", 14)
                         .packageInfo(PackageTable{0x40000000,
                                                   {"vcl\x1b[5m30"},
                                                   {{"Evil", 0},
                                                    {"Del\x7f", 0},
                                                    {"Un\x9b"
                                                     "1m",
                                                     0}}})
                         .description(u"Desc\x1b[2J\x07")
                         .build();
    // ESC in the file name itself brings the path into the test as well: info prints the name of
    // the file it was given, next to the names stored inside.
    m_package = m_dir.filePath(QStringLiteral("Pkg\x1b[2J.dpl"));
    f.writeTo(QFile::encodeName(m_package).toStdString());
}

void TestCli::controlCharactersEscaped_data()
{
    // Each row streams its values in the order of these columns. All rows read the one package
    // from initTestCase and differ in command and code page.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("codepage");
    QTest::addColumn<QStringList>("shown"); // lines or parts of lines expected

    const QString pkg = m_package;
    // Under CP1252 the unit stored as Un, 0x9B, 1m reads as U+203A between Un and 1m and is shown
    // as it is, with no escape. The tab after a unit name proves that the name ends there and the
    // next column follows.
    QTest::newRow("info") << QStringList{"info", pkg} << "CP1252"
                          << QStringList{"Pkg\\x1B[2J.dpl\n", "Description: Desc\\x1B[2J\\x07\n", "  vcl\\x1B[5m30\n",
                                         "  Del\\x7F\t", QString::fromUtf8("  Un\u203A1m\t")};
    // The same bytes as in the row before, but ISO-8859-1 maps 0x9B to U+009B, a C1 control. The
    // escape therefore has to be decided on the decoded character, not on the stored byte.
    QTest::newRow("info, C1 control") << QStringList{"info", pkg} << "ISO-8859-1" << QStringList{"  Un\\x9B1m\t"};
    // A tab or line feed inside a name must be escaped too, as \x09 and \x0A, since either would
    // break the table into false columns or lines. rawControlAt lets both pass, so only these
    // expected strings catch that.
    QTest::newRow("exports") << QStringList{"exports", pkg} << "CP1252"
                             << QStringList{"\tEvil.TBad.\\x1B]0;owned\\x07\\x1B[2J@x\n",
                                            "\tEvil.TBad.Two\\x09Cols\\x0ARows@y\n", "\tEvil.T\\x1B[31mRed.Go\n"};
    // The command lists units when given the package alone, classes when a unit follows, and
    // members when a class follows too. This row and the next two cover the three depths.
    QTest::newRow("units") << QStringList{"classes", pkg} << "CP1252" << QStringList{"Del\\x7F\n"};
    QTest::newRow("classes") << QStringList{"classes", pkg, "Evil"} << "CP1252" << QStringList{"T\\x1B[31mRed\n"};
    // A member line carries the short name and the full export name in separate columns, so the
    // same sequence has to be escaped in both.
    QTest::newRow("members") << QStringList{"classes", pkg, "Evil", "TBad"} << "CP1252"
                             << QStringList{"\\x1B]0;owned\\x07\\x1B[2J\t",
                                            "\tEvil.TBad.\\x1B]0;owned\\x07\\x1B[2J@x\t", "Two\\x09Cols\\x0ARows\t"};
}

void TestCli::controlCharactersEscaped()
{
    QFETCH(QStringList, args);
    QFETCH(QString, codepage);
    QFETCH(QStringList, shown);
    const Run run = runCli(args, codepage);
    QCOMPARE(run.exitCode, 0);
    // This check and the loop below need each other: the loop finds the escaped form but would not
    // notice a raw copy elsewhere, and this one would also pass if the name were left out
    // altogether.
    QCOMPARE(rawControlAt(run.out), qsizetype(-1));
    const QString text = QString::fromUtf8(run.out);
    for (const QString& s : shown)
        QVERIFY2(text.contains(s), qPrintable(s + QStringLiteral(" not in:\n") + text));
}

void TestCli::findEscapesPaths()
{
    // A folder and file names with escape sequences and BEL, and a name
    // byte that is not UTF-8.
    const QByteArray root = QFile::encodeName(m_dir.path()) + "/find";
    const QByteArray sub = root + "/in\x1b[1mside";
    QVERIFY(QDir().mkpath(QFile::decodeName(sub)));
    // The literals are split because a hex escape takes every hex digit that follows: \x9b
    // directly before c would be read as one number, too large for a char.
    for (const QByteArray& name : {sub + "/a\x1b]0;t\x07.dpl", root + "/b\x9b"
                                                                      "c.dpl"}) {
        // The POSIX call takes the name as plain bytes. A QString would have to decode the lone
        // 0x9B first and could not give it back unchanged.
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    // The files are empty, which is enough here because the mask looks at names alone. The search
    // starts at the folder above, so the file in the subfolder shows that folders are entered.
    const Run run = runCli({"find", QFile::decodeName(root), "*.dpl"});
    // Qt cannot remove a name that is not UTF-8.
    ::unlink(root + "/b\x9b"
                    "c.dpl");
    // The checks wait until the file is unlinked. A failing QCOMPARE returns from the slot at
    // once, and the file left behind would keep the temporary folder from being removed.
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(rawControlAt(run.out), qsizetype(-1));
    const QString text = QString::fromUtf8(run.out);
    // The tab after the name, and after the folder in the next check, shows that each text fills
    // its column to the end.
    QVERIFY2(text.contains(QStringLiteral("a\\x1B]0;t\\x07.dpl\t")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("/in\\x1B[1mside/\t")), qPrintable(text));
    // Two files were made, so two lines are due. An unescaped line feed or an extra hit would
    // raise the count.
    QCOMPARE(text.count(u'\n'), 2);
}

// The facts of later compilers in both forms of info: the compiler, the
// producer, the platform, the own name, the bits without meaning, the
// whole image base, UTF-8 names and the description directory entry.
void TestCli::infoLaterForms_data()
{
    QTest::addColumn<QString>("file");
    // Holds only some of the keys of the real output; the test compares those and ignores the
    // others.
    QTest::addColumn<QByteArray>("json"); // the new fields, as they must read
    QTest::addColumn<QString>("unit");    // the first contained unit
    QTest::addColumn<QString>("description");
    QTest::addColumn<QStringList>("lines"); // in the plain text
    // Builds the package table and puts the trailer straight behind it. In these rows the trailer
    // decides the own name: four zero bytes are expected to read as no name, a 0x01 followed by a
    // zero-terminated text as that text.
    const auto table = [](uint32_t flags, std::vector<std::string> required, std::string unit,
                          const QByteArray& trailer) {
        std::vector<uint8_t> b = packageInfoBytes({flags, std::move(required), {{std::move(unit), 0x01}}});
        b.insert(b.end(), trailer.begin(), trailer.end());
        return b;
    };
    const QDir dir(m_dir.path());
    const QString d3 = dir.filePath("D3.dpl");
    PeBuilder()
        .packageExports()
        .packageInfoRaw(table(0x40000002, {"vcl30"}, "D3", QByteArray(4, '\0')))
        .description(u"Resource text")
        .build()
        .writeTo(d3.toStdString());
    const QString xe2 = dir.filePath("DemoNet160.bpl");
    // The base needs more than 32 bits, so a value cut to 32 bits would show as 50F00000 and fail.
    // The trailer's length, 9, is given outright (one byte, seven letters, one zero), since
    // QByteArray would otherwise stop at the zero. The description is set through the directory
    // entry alone.
    PeBuilder()
        .pe32Plus()
        .imageBase(0x150F00000ull)
        .packageExports()
        .packageInfoRaw(table(0x4C300005, {"rtl160.bpl"},
                              "\xC3\x9C"
                              "ber",
                              QByteArray("\x01"
                                         "DemoNet\0",
                                         9)))
        .directoryData(7, {'O', 'l', 'd', ' ', 's', 't', 'y', 'l', 'e', 0})
        .build()
        .writeTo(xe2.toStdString());
    // The flags are those of the package above without the bits 0x00300000. The one required
    // package carries no number in its name, and the row expects the compiler to be unknown.
    const QString unknown = dir.filePath("Other.bpl");
    PeBuilder()
        .packageExports()
        .packageInfoRaw(table(0x4C000005, {"Other.bpl"}, "Unit1", QByteArray(4, '\0')))
        .build()
        .writeTo(unknown.toStdString());
    QTest::newRow("Delphi 3") << d3
                              << QByteArray(
                                     R"({"compiler": "Delphi 3", "producer": "pre-Delphi 4", "platform": "Win32", )"
                                     R"("packageName": null, "otherFlags": 0})")
                              << "D3"
                              << "Resource text"
                              << QStringList{"Compiler:    Delphi 3\n", "Producer:    pre-Delphi 4\n",
                                             "Package:     (no own name)\n", "Image base:  $00400000\n",
                                             "Other flags: $00000000\n"};
    // Of the flags 0x4C300005, the bits 0x00300000 are the ones reported as other flags: 3145728
    // in JSON, $00300000 in text. The unit's flag byte 0x01, set by the table helper, shows as
    // $01.
    QTest::newRow("XE2 Win64") << xe2
                               << QByteArray(R"({"compiler": "Delphi XE2", "producer": "Delphi", "platform": "Win64", )"
                                             R"("packageName": "DemoNet", "otherFlags": 3145728})")
                               << QString::fromUtf8("\xC3\x9C"
                                                    "ber")
                               << "Old style"
                               << QStringList{"Compiler:    Delphi XE2\n",
                                              "Platform:    Win64\n",
                                              "Package:     DemoNet\n",
                                              "Image base:  $0000000150F00000\n",
                                              "Other flags: $00300000\n",
                                              "Consumer:    compatibility\n",
                                              QString::fromUtf8("  \xC3\x9C"
                                                                "ber\t$01")};
    // Products that share a number: the producer bits and the link time
    // stamp tell them apart; the producer stays a field of its own.
    const QString fixtures = QStringLiteral(QUILLON_FIXTURES_DIR "/");
    QTest::newRow("C++Builder 4") << fixtures + "CbGrid.bpl"
                                  << QByteArray(R"({"compiler": "C++Builder 4", "producer": "C++Builder", )"
                                                R"("packageName": "CbGrid"})")
                                  << "CbGrid"
                                  << "Grid Controls for C++Builder"
                                  << QStringList{"Compiler:    C++Builder 4\n", "Producer:    C++Builder\n"};
    // The raw string needs its own delimiter, j, because the text holds a closing bracket followed
    // by a quote, which would end a plain raw string too early.
    QTest::newRow("C++Builder, no product of the number")
        << fixtures + "DemoCb.bpl"
        << QByteArray(R"j({"compiler": "C++Builder (package version 70)", "producer": "C++Builder"})j") << "DemoCb"
        << "Demo C++Builder Package" << QStringList{"Compiler:    C++Builder (package version 70)\n"};
    // This file and the one in the next row both have 100 in their names, yet the first must read
    // as Delphi 2006 and the second as Delphi 2007.
    QTest::newRow("Delphi 2006: the fixed stamp")
        << fixtures + "DemoGrid100.bpl" << QByteArray(R"({"compiler": "Delphi 2006", "producer": "Delphi"})")
        << "DemoGrid"
        << "Demo Grid" << QStringList{"Compiler:    Delphi 2006\n"};
    QTest::newRow("Delphi 2007: a link time")
        << fixtures + "DemoChart100.bpl" << QByteArray(R"({"compiler": "Delphi 2007", "producer": "Delphi"})")
        << "DemoChart"
        << "Demo Chart" << QStringList{"Compiler:    Delphi 2007\n"};
    // What JSON gives as null, the plain text gives as the word unknown. The empty description
    // stands for a package that has none.
    QTest::newRow("compiler unknown") << unknown
                                      << QByteArray(R"({"compiler": null, "producer": "Delphi", "platform": "Win32", )"
                                                    R"("packageName": null, "otherFlags": 0})")
                                      << "Unit1"
                                      << "" << QStringList{"Compiler:    unknown\n", "Producer:    Delphi\n"};
}

void TestCli::infoLaterForms()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, json);
    QFETCH(QString, unit);
    QFETCH(QString, description);
    QFETCH(QStringList, lines);
    const Run asJson = runCli({"info", "--json", file});
    QCOMPARE(asJson.exitCode, 0);
    QJsonParseError error;
    const QJsonObject got = QJsonDocument::fromJson(asJson.out, &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, asJson.out.constData());
    const QJsonObject want = QJsonDocument::fromJson(json).object();
    // A typing error in a row's JSON would yield an empty object, and the loop below would then
    // pass without comparing anything.
    QVERIFY(!want.isEmpty());
    // A key that the tool leaves out reads as undefined, which is not equal to null. A row that
    // expects null therefore also demands that the key be there.
    for (auto it = want.begin(); it != want.end(); ++it)
        QCOMPARE(got.value(it.key()), it.value());
    // Each step of this chain gives an empty value when something is missing, so an empty list
    // ends in a failed comparison and not in a crash.
    QCOMPARE(got.value("contains").toArray().at(0).toObject().value("name").toString(), unit);
    QCOMPARE(got.value("description").toString(), description);
    const Run asText = runCli({"info", file});
    QCOMPARE(asText.exitCode, 0);
    const QString text = QString::fromUtf8(asText.out);
    for (const QString& line : lines)
        QVERIFY2(text.contains(line), qPrintable(line + QStringLiteral(" not in:\n") + text));
}

// Wrong arguments are worded one way by every command, followed by the
// command's usage, with exit status 2.
void TestCli::usageErrors_data()
{
    // The first argument is always the command, which the test also uses to build the texts it
    // expects.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("info: unknown option") << QStringList{"info", "--bogus", "x.bpl"} << "unknown option '--bogus'";
    QTest::newRow("dpk: unknown option") << QStringList{"dpk", "--bogus"} << "unknown option '--bogus'";
    QTest::newRow("deps: unknown option") << QStringList{"deps", "-x", "a.bpl"} << "unknown option '-x'";
    QTest::newRow("settings: unknown option") << QStringList{"settings", "--bogus"} << "unknown option '--bogus'";
    QTest::newRow("exports: unknown option") << QStringList{"exports", "--x"} << "unknown option '--x'";
    // The option stands last, so nothing is left to serve as its value. The deps row below does
    // the same with --path.
    QTest::newRow("dpk: option without its value") << QStringList{"dpk", "a.dcp", "-o"} << "-o needs a value";
    QTest::newRow("deps: folder missing") << QStringList{"deps", "a.bpl", "--path"} << "--path needs a folder";
    QTest::newRow("deps: two forms") << QStringList{"deps", "--json", "--dot", "a.bpl"}
                                     << "--json and --dot exclude each other";
    QTest::newRow("info: no file") << QStringList{"info", "--json"} << "no file given";
    // One more than the package, unit and class that the command accepts.
    QTest::newRow("classes: too many") << QStringList{"classes", "a", "b", "c", "d"} << "too many arguments";
    QTest::newRow("settings: an argument") << QStringList{"settings", "extra"} << "unexpected argument 'extra'";
    // Were the dash read as an option, the message would be about an unknown option. It counts as
    // the folder here, and what is lacking is the mask.
    QTest::newRow("find: a dash alone is an argument") << QStringList{"find", "-"} << "expected FOLDER and MASK";
}

void TestCli::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const Run run = runCli(args);
    QCOMPARE(run.exitCode, 2);
    const QString command = args.front();
    // The whole first line of the error output must match, so no text may come before the message
    // or trail it on that line.
    QCOMPARE(QString::fromUtf8(run.err).section(u'\n', 0, 0), "quillon-cli " + command + ": " + message);
    QVERIFY(run.err.contains("Usage: quillon-cli " + command.toUtf8() + " "));
    // A script that reads standard output must get nothing from a call that failed.
    QVERIFY(run.out.isEmpty());
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
