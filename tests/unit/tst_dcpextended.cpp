// The compiled package reader on the extended form of Delphi 2007 and
// later ("PKX0"): 48- and 60-byte unit records, the contains clause from the
// package module's uses list (implicit and weak units, the 2007 list without
// the 2009 marker, UTF-8 names), the package source made from it, and the
// damaged files it refuses with their reasons. Every file is read from
// memory, from a file and through small windows, which must all give the
// same.

#include "dcp/CompiledPackageReader.h"
#include "dpk/DpkWriter.h"
#include "support/DcpReadWays.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <string_view>

using namespace quillon;
using namespace quillon::test;

class TestDcpExtended : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;

private slots:
    void reads_data();
    void reads();
    void packageSource_data();
    void packageSource();
    void refused_data();
    void refused();
};

namespace {

QByteArray fixture(const QString& name)
{
    return readAll(QUILLON_FIXTURES_DIR "/dpk/" + name);
}

QStringList utf8List(const DcpNameList& names)
{
    QStringList out;
    for (std::string_view s : names)
        out << QString::fromUtf8(s.data(), qsizetype(s.size()));
    return out;
}

// "name $flags" for each contained unit, then "name $flags implicit" for
// each implicit one.
QStringList unitsWithFlags(const DcpContents& c)
{
    QStringList out;
    size_t i = 0;
    for (std::string_view u : c.containedUnits)
        out << QString::fromUtf8(u.data(), qsizetype(u.size())) + " $" + QString::number(c.containedUnitFlags[i++], 16);
    i = 0;
    for (std::string_view u : c.tableUnits) {
        const DcpUnitEntry& e = c.tableUnitEntries[i++];
        if (e.implicit)
            out << QString::fromUtf8(u.data(), qsizetype(u.size())) + " $" + QString::number(e.flags, 16) + " implicit";
    }
    return out;
}

QList<QByteArray> crlfLines(QByteArray text)
{
    if (text.endsWith("\r\n"))
        text.chop(2);
    return text.split('\n');
}

} // namespace

void TestDcpExtended::reads_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("platform");
    QTest::addColumn<QString>("packageName");
    QTest::addColumn<QString>("library");
    QTest::addColumn<QStringList>("required");
    QTest::addColumn<QStringList>("units");
    QTest::addColumn<QStringList>("linkOrder");
    QTest::addColumn<bool>("neverBuild");

    // 60-byte records; the weak unit keeps its flags; the unit used
    // indirectly (first integer 128) is implicit although the table names it.
    QTest::newRow("XE7, 60-byte records")
        << "AcmeCore.dcp" << 0x1C << 3 << "AcmeCore"
        << "AcmeCore.bpl" << QStringList{"rtl", "vcl"}
        << QStringList{"AcmeCore.Base $0", "AcmeWeak $280", "AcmeCore.Utils $0", "AcmeImplicit $0 implicit"}
        << QStringList{"AcmeCore.Utils", "AcmeImplicit", "AcmeWeak", "AcmeCore.Base"} << true;
    // Two integers per entry and no marker: the first unit not in the table
    // ends the clause; only the flags' low half counts.
    QTest::newRow("2007, 48-byte records") << "AcmeCtl.dcp" << 0x12 << 0 << "AcmeCtl"
                                           << "AcmeCtl100.bpl" << QStringList{"rtl", "vcl", "AcmeBase"}
                                           << QStringList{"AcmeCtl.Buttons $0", "AcmeCtl.Reg $0"}
                                           << QStringList{"AcmeCtl.Reg", "AcmeCtl.Buttons"} << false;
    QTest::newRow("2009, UTF-8 and a weak entry tag") << "AcmeUni.dcp" << 0x14 << 0 << "AcmeUni"
                                                      << "AcmeUni.bpl" << QStringList{"rtl"}
                                                      << QStringList{QString::fromUtf8("Acme.Ma\xC3\x9F"
                                                                                       "e $0"),
                                                                     "Acme.Grid $0"}
                                                      << QStringList{"Acme.Grid", QString::fromUtf8("Acme.Ma\xC3\x9F"
                                                                                                    "e")}
                                                      << false;
}

void TestDcpExtended::reads()
{
    QFETCH(QString, file);
    QFETCH(int, format);
    QFETCH(int, platform);
    QFETCH(QString, packageName);
    QFETCH(QString, library);
    QFETCH(QStringList, required);
    QFETCH(QStringList, units);
    QFETCH(QStringList, linkOrder);
    QFETCH(bool, neverBuild);
    // The file's own name does not matter to this form.
    const auto ways = readEveryWay(fixture(file), m_tmp, QStringLiteral("Renamed"));
    QCOMPARE(QString::fromStdString(ways.front().second ? std::string() : ways.front().second.error()), QString());
    const DcpContents& c = *ways.front().second;
    QCOMPARE(c.version, DcpExtendedVersion);
    QCOMPARE(QString::fromStdString(c.signature), QStringLiteral("PKX0"));
    QCOMPARE(int(c.unitFormat), format);
    QCOMPARE(int(c.unitPlatform), platform);
    QCOMPARE(QString::fromStdString(c.packageName), packageName);
    QCOMPARE(QString::fromStdString(c.libraryFileName), library);
    QCOMPARE(utf8List(c.requiredPackages), required);
    QCOMPARE(unitsWithFlags(c), units);
    QCOMPARE(utf8List(c.tableUnits), linkOrder);
    QCOMPARE(c.neverBuild(), neverBuild);
    QCOMPARE(c.utf8Names(), format >= 0x14);
    QCOMPARE(c.imageBase(), 0x5A000000u);
    QVERIFY(c.files.empty());
    for (const auto& [way, other] : ways)
        QVERIFY2(sameContents(other, c), way);
}

void TestDcpExtended::packageSource_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("golden");
    QTest::addColumn<bool>("utf8");

    QTest::newRow("XE7, never built") << "AcmeCore.dcp"
                                      << "AcmeCore-dcp.body.golden" << true;
    QTest::newRow("2007, library suffix, ANSI") << "AcmeCtl.dcp"
                                                << "AcmeCtl-dcp.body.golden" << false;
    QTest::newRow("2009, UTF-8") << "AcmeUni.dcp"
                                 << "AcmeUni-dcp.body.golden" << true;
}

// The package line comes from the file, whatever the source is saved as;
// the text from the package line on matches the golden file line by line.
void TestDcpExtended::packageSource()
{
    QFETCH(QString, file);
    QFETCH(QString, golden);
    QFETCH(bool, utf8);
    const Result<std::string> built =
        buildDpkFromDcp((QUILLON_FIXTURES_DIR "/dpk/" + file).toStdString(), m_tmp.filePath("Other.dpk").toStdString());
    QVERIFY(built.ok());
    const std::string& text = *built;
    QCOMPARE(QByteArray::fromStdString(text).startsWith("\xEF\xBB\xBF"), utf8);
    const QList<QByteArray> got = crlfLines(QByteArray::fromStdString(text)).mid(7);
    const QList<QByteArray> want = crlfLines(fixture(golden));
    QVERIFY(!want.isEmpty());
    for (qsizetype i = 0; i < std::min(got.size(), want.size()); ++i)
        QCOMPARE(got[i], want[i]);
    QCOMPARE(got.size(), want.size());
}

void TestDcpExtended::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    // AcmeCore.dcp, 745 bytes: names 32..53, table 53..419 (the package
    // module's entry at 129, its name at 189), compiled units from 419, the
    // module's at 419 + 12 + 8 with its uses list at 439.
    const QByteArray core = fixture("AcmeCore.dcp");
    const QByteArray uni = fixture("AcmeUni.dcp");
    const auto changed = [](QByteArray b, qsizetype off, const QByteArray& with) {
        b.replace(off, with.size(), with);
        return b;
    };
    const QString pkx = QStringLiteral("signature PKX0: ");
    const auto row = [&](const char* name, const QByteArray& bytes, const QString& reason) {
        QTest::newRow(name) << bytes << pkx + reason;
    };
    row("cut inside the header", core.left(20), "the file ends inside the header, after 20 bytes");
    row("cut inside the unit table", core.left(300),
        "the unit table of 366 bytes at offset 53 does not lie inside the file of 300 bytes");
    row("cut right after the table", core.left(419), "no compiled unit follows the unit table at offset 419");
    row("no entry counted", changed(core, 8, u32(0)),
        "the header counts no unit table entry, not even the package's own module");
    row("entry count beyond the table", changed(core, 8, u32(0x10000000)),
        "the header counts 268435456 unit table entries, more than the table of 366 bytes can hold");
    row("one entry more than the table holds", changed(core, 8, u32(6)),
        "the 6 unit table entries at offset 53 fit neither 48- nor 60-byte records ending at offset 419");
    row("table one byte longer", changed(core, 12, u32(367)),
        "the 5 unit table entries at offset 53 fit neither 48- nor 60-byte records ending at offset 420");
    row("one required package more than named", changed(core, 4, u32(3)),
        "the header counts 3 required packages and a library file name, the file names 3");
    row("library name length off", changed(core, 28, u32(5)),
        "the library file name at offset 32 is 12 bytes long, the header says 5");
    row("control byte in a required name", changed(core, 46, QByteArray("\x02")),
        "the name at offset 45 holds the control byte 0x02");
    row("no entry for the package module", changed(core, 189, QByteArray("X")),
        "no unit table entry names the package's own module");
    row("format byte of no known compiler", changed(core, 422, QByteArray("\x11")),
        "the compiled unit at offset 419 has the format byte 0x11, which no known compiler writes into this form");
    row("uses list not found", changed(core, 441, QByteArray("Systen")),
        "the package module's compiled unit at offset 431 holds no uses list");
    row("unknown sub-record tag", changed(core, 462, QByteArray("\x70")),
        "the uses list entry at offset 439 holds the unknown tag 0x70 at offset 462");
    row("module's unit outside the file", changed(core, 129, u32(5000)),
        "the package module's compiled unit at offset 5000 lies outside the compiled units, from offset 419 to 745");
    row("a table name that is not UTF-8", changed(uni, 0xA3, QByteArray("x")),
        "the unit name at offset 155 holds bytes that are not UTF-8");
    row("uses list cut at the file's end", uni.left(0x150),
        "the uses list entry at offset 332 runs past its compiled unit's end at offset 336");
}

// A refused file keeps nothing, read any way: the read fails with the
// reason, of the kind and at the offset the reason gives.
void TestDcpExtended::refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const auto ways = readEveryWay(bytes, m_tmp, QStringLiteral("Other"));
    const Result<DcpContents>& c = ways.front().second;
    QVERIFY(!c.ok());
    QCOMPARE(QString::fromStdString(c.error()), reason);
    QCOMPARE(c.kind(), expectedKind(reason));
    QCOMPARE(c.failure().offset, firstOffsetIn(reason));
    for (const auto& [way, other] : ways) {
        if (std::string_view(way) == "file shortened after opening")
            continue; // refused too, maybe for the size it claims
        QVERIFY2(sameContents(other, c), way);
    }
    QVERIFY(!ways.back().second.ok());
}

QTEST_GUILESS_MAIN(TestDcpExtended)
#include "tst_dcpextended.moc"
