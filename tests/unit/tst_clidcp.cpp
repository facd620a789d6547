// quillon-cli on compiled packages: `info` names the compiler, the package,
// its library file, image base, build rule, required packages and units
// (implicit ones marked) in text and JSON, for every form; `dpk` writes the
// source with the package name the file stores; a refused file, and a file
// that is no compiled package at all, gives its reason, exit status 1 and
// no output.

#include "support/CliRun.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Run = quillon::test::CliRun;

// Every run gets the same code page, so the result does not hang on the settings of the machine.
Run runCli(const QStringList& args)
{
    return quillon::test::runCliWith(args, {{QStringLiteral("QUILLON_CODEPAGE"), QStringLiteral("CP1252")}});
}

// The macro expands to a string literal, which the preprocessor joins to the one after it.
// QStringLiteral needs that, as it accepts literals only.
QString dpkFixture(const QString& name)
{
    return QStringLiteral(QUILLON_FIXTURES_DIR "/dpk/") + name;
}

} // namespace

// The slots share no state: each reads the fixtures or writes to a temporary folder of its own, so
// any of them can be run alone.
class TestCliDcp : public QObject {
    Q_OBJECT

private slots:
    void infoText_data();
    void infoText();
    void infoJson_data();
    void infoJson();
    void dpkTakesTheStoredName();
    void refusedFile();
    void notACompiledPackage_data();
    void notACompiledPackage();
};

void TestCliDcp::infoText_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("lines"); // lines expected after the File line, in order

    // Lines are compared whole. A unit listed here without the word implicit is thereby proven to
    // be printed without it, and the weak unit's flags must read $0280 exactly.
    QTest::newRow("XE7") << "AcmeCore.dcp"
                         << QStringList{"Form:        PKX0 (compiled package)",
                                        "Compiler:    Delphi XE7",
                                        "Platform:    Win32",
                                        "Package:     AcmeCore",
                                        "Library:     AcmeCore.bpl",
                                        "Image base:  $5A000000",
                                        "Build:       never built implicitly ({$IMPLICITBUILD OFF})",
                                        "Required packages (2):",
                                        "  rtl",
                                        "  vcl",
                                        "Contained units (4):",
                                        "  AcmeCore.Base\t$0000",
                                        "  AcmeWeak\t$0280",
                                        "  AcmeCore.Utils\t$0000",
                                        "  AcmeImplicit\t$0000\timplicit"};
    // The library's name is the package's name with the suffix 100 behind it. The same file serves
    // the dpk test below, which expects that suffix as a directive.
    QTest::newRow("2007") << "AcmeCtl.dcp"
                          << QStringList{"Form:        PKX0 (compiled package)", "Compiler:    Delphi 2007",
                                         "Platform:    Win32", "Package:     AcmeCtl", "Library:     AcmeCtl100.bpl"};
    // The sharp s is given as its two UTF-8 bytes, and the literal is split before the e, which
    // would otherwise count as another digit of the hex escape.
    QTest::newRow("2009, UTF-8 names") << "AcmeUni.dcp"
                                       << QStringList{"Compiler:    Delphi 2009",
                                                      QString::fromUtf8("  Acme.Ma\xC3\x9F"
                                                                        "e\t$0000"),
                                                      "  Acme.Grid\t$0000"};
    // This form holds no flags for its units, so their lines end after the name, with no tab and
    // no number.
    QTest::newRow("PKG7") << "DemoCtl70.dcp"
                          << QStringList{"Form:        PKG7 (compiled package)",
                                         "Compiler:    Delphi 7",
                                         "Platform:    not stored",
                                         "Package:     (not stored)",
                                         "Library:     DemoCtl70.bpl",
                                         "Contained units (2):",
                                         "  DemoCtl",
                                         "  DemoCtlReg"};
    QTest::newRow("Delphi 3 form") << "DemoPkg.dcp"
                                   << QStringList{"Form:        no signature (compiled package)",
                                                  "Compiler:    Delphi 3",
                                                  "Required packages (1):",
                                                  "  vcl30",
                                                  "Files (1):",
                                                  "  DemoPkg.res"};
}

void TestCliDcp::infoText()
{
    QFETCH(QString, file);
    QFETCH(QStringList, lines);
    const Run r = runCli({"info", dpkFixture(file)});
    QCOMPARE(r.exitCode, 0);
    const QStringList got = QString::fromUtf8(r.out).split('\n');
    // The path depends on where the fixtures lie, so only its start is checked: it must be shown
    // as an absolute path.
    QVERIFY(got.first().startsWith("File:        /"));
    // Each search begins just behind the last hit, which enforces the order of the lines while
    // allowing others in between. A line that exists only above an earlier hit counts as missing.
    qsizetype at = 0;
    for (const QString& line : lines) {
        const qsizetype found = got.indexOf(line, at);
        QVERIFY2(found >= 0, qPrintable(line + "\n--- in ---\n" + QString::fromUtf8(r.out)));
        at = found + 1;
    }
}

void TestCliDcp::infoJson_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("compiler");
    QTest::addColumn<QString>("packageName");
    QTest::addColumn<bool>("neverBuild");
    QTest::addColumn<QStringList>("required");
    // Each unit is packed into one text so that a list comparison covers name, flags and mark
    // together. The flags are decimal: what the text output shows as $0280 is 640 here.
    QTest::addColumn<QStringList>("units"); // name:flags[:implicit]

    QTest::newRow("XE7") << "AcmeCore.dcp"
                         << "Delphi XE7"
                         << "AcmeCore" << true << QStringList{"rtl", "vcl"}
                         << QStringList{"AcmeCore.Base:0", "AcmeWeak:640", "AcmeCore.Utils:0",
                                        "AcmeImplicit:0:implicit"};
    QTest::newRow("2007") << "AcmeCtl.dcp"
                          << "Delphi 2007"
                          << "AcmeCtl" << false << QStringList{"rtl", "vcl", "AcmeBase"}
                          << QStringList{"AcmeCtl.Buttons:0", "AcmeCtl.Reg:0"};
    // Flags that are not stored must come out as null, not as 0, which would claim that the unit
    // has no flags set. The empty QString stands for a package name of null.
    QTest::newRow("PKG9: no flags, no own name")
        << "DemoXE160.dcp"
        << "Delphi XE2" << QString() << false << QStringList{"rtl160", "vcl160"}
        << QStringList{"Demo.Controls:null", QString::fromUtf8("Demo.Ma\xC3\x9F"
                                                               "e:null")};
}

void TestCliDcp::infoJson()
{
    QFETCH(QString, file);
    QFETCH(QString, compiler);
    QFETCH(QString, packageName);
    QFETCH(bool, neverBuild);
    QFETCH(QStringList, required);
    QFETCH(QStringList, units);
    const Run r = runCli({"info", "--json", dpkFixture(file)});
    QCOMPARE(r.exitCode, 0);
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(r.out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(o["compiler"].toString(), compiler);
    // The next check alone is not enough: toString gives an empty text for null and for an empty
    // name alike. This one tells them apart, and also fails when the key is missing.
    QCOMPARE(o["packageName"].isNull(), packageName.isEmpty());
    QCOMPARE(o["packageName"].toString(), packageName);
    QCOMPARE(o["neverBuild"].toBool(), neverBuild);
    // The exact base is checked in the text test; here any value above zero will do, as the rows
    // have no column for it.
    QCOMPARE(o["imageBase"].toDouble() > 0, true);
    QStringList gotRequires;
    for (const QJsonValue v : o["requires"].toArray())
        gotRequires << v.toString();
    QCOMPARE(gotRequires, required);
    QStringList gotUnits;
    for (const QJsonValue v : o["contains"].toArray()) {
        const QJsonObject u = v.toObject();
        // Rebuilds the form used in the rows, for example AcmeWeak:640, or Demo.Controls:null
        // where the flags are null. toInt alone would turn that null into 0.
        QString s = u["name"].toString() + ":" +
                    (u["flags"].isNull() ? QStringLiteral("null") : QString::number(u["flags"].toInt()));
        if (u["implicit"].toBool())
            s += ":implicit";
        gotUnits << s;
    }
    QCOMPARE(gotUnits, units);
}

// Without --name, the package line is the name the file stores, not the
// output's name.
void TestCliDcp::dpkTakesTheStoredName()
{
    QTemporaryDir dir;
    // The output has a name unlike the package's on purpose: a package line taken from the
    // output's name would read Other and fail the check below.
    const QString out = dir.filePath("Other.dpk");
    const Run written = runCli({"dpk", dpkFixture("AcmeCtl.dcp"), "-o", out});
    QCOMPARE(written.exitCode, 0);
    QFile f(out);
    // Opened without text mode, which would turn each CR LF into a bare line feed and make the
    // checks for CR LF fail.
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // The line ends on both sides make sure that this is a complete line and not part of a longer
    // one.
    QVERIFY(text.contains("\r\npackage AcmeCtl;\r\n"));
    QVERIFY(text.contains("\r\n{$LIBSUFFIX '100'}\r\n"));
    // Without -o the source goes to standard output, where the name given by --name must take the
    // place of the stored one.
    const Run named = runCli({"dpk", dpkFixture("AcmeCtl.dcp"), "--name", "Chosen"});
    QCOMPARE(named.exitCode, 0);
    QVERIFY(named.out.contains("\r\npackage Chosen;\r\n"));
}

void TestCliDcp::refusedFile()
{
    // Both commands must refuse the file in the same words. The check ends at the colon, so the
    // detailed reason may change without breaking it.
    for (const QString& command : {QStringLiteral("info"), QStringLiteral("dpk")}) {
        const Run r = runCli({command, dpkFixture("Other.dcp")});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.contains("Other.dcp is not a compiled package that Quillon can read (signature PKX0: "),
                 r.err.constData());
    }
}

void TestCliDcp::notACompiledPackage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Holds only the part of the message that matters for the row, mostly its end.
    QTest::addColumn<QByteArray>("reason");

    QByteArray random(100, '\0');
    // The fixed seed gives the same 100 bytes on every run, so a failure can be repeated.
    QRandomGenerator bytes(30);
    for (char& b : random)
        b = char(bytes.bounded(256));
    QFile example(dpkFixture("DemoPkg.dcp"));
    QVERIFY(example.open(QIODevice::ReadOnly));
    // Cutting at 560 leaves just ten bytes of the record that starts at 550. The reader has to
    // notice that the record runs on, and must name both numbers.
    const QByteArray damaged = example.readAll().left(560); // inside the file record at 550
    QTest::newRow("empty") << QByteArray() << QByteArray("(the file is empty)");
    // The two lines come to 16 and 28 bytes with their line feeds, hence the 44 in the message.
    // Plain text must fail on a position outside the file, not be taken for a package.
    QTest::newRow("text") << QByteArray("Requires vcl30;\nContains DemoEdit, DemoReg;\n")
                          << QByteArray("does not lie inside the file of 44 bytes)");
    QTest::newRow("100 random bytes") << random << QByteArray("does not lie inside the file of 100 bytes)");
    QTest::newRow("worked example cut short")
        << damaged
        << QByteArray("(the file record at offset 550 runs past the end of the file of 560 bytes, before the end "
                      "marker FFFFFFFF)");
}

// A file that is no compiled package fails `info` and `dpk` with its reason;
// `dpk -o` leaves no file behind.
void TestCliDcp::notACompiledPackage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, reason);
    QTemporaryDir dir;
    const QString file = dir.filePath("X.dcp");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // A short write would leave a file of another length than the one the reason quotes.
    QCOMPARE(f.write(bytes), bytes.size());
    // The tool is a process of its own and sees only what has reached the file, so the buffer must
    // be flushed before the first run.
    f.close();
    const QString out = dir.filePath("X.dpk");
    // All four forms must fail alike. Only the last one names an output file, which is what the
    // check after the loop looks for.
    for (const QStringList& args : {QStringList{"info", file}, QStringList{"info", "--json", file},
                                    QStringList{"dpk", file}, QStringList{"dpk", file, "-o", out}}) {
        const Run r = runCli(args);
        QCOMPARE(r.exitCode, 1);
        // With --json too, nothing may be printed, not even an empty object, so that a caller
        // cannot take the failure for a result.
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.contains("X.dcp is not a compiled package that Quillon can read ("), r.err.constData());
        QVERIFY2(r.err.contains(reason), r.err.constData());
    }
    // The path was never created by the test, so a file found here could only have been started by
    // the failed dpk run.
    QVERIFY(!QFileInfo::exists(out));
}

// Sets up a QCoreApplication, which is enough to start processes, so the test runs on machines
// without a display.
QTEST_GUILESS_MAIN(TestCliDcp)
#include "tst_clidcp.moc"
