// The compiled package reader on the later forms: PKG4 to PKG9 files with
// their library file name, dotted UTF-8 units and second names, and the
// files it refuses, each with the reason it gives. Every file is read from
// memory, from a file and through small windows, which must all give the
// same.

#include "dcp/CompiledPackageReader.h"
#include "support/DcpReadWays.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <string>
#include <string_view>

using namespace quillon;
using namespace quillon::test;

// Drives the reader with table rows, where a _data slot fills the rows and the slot of the same
// name runs once for each. The rows start from whole fixture files or small hand-built ones, and
// most refused ones change a few header or name bytes, so that one rule breaks at a known offset.
// Both test slots hand the bytes to readEveryWay, check the first result against the row in
// detail, then compare the other ways with that first result. The temporary directory is shared by
// all rows. Expected offsets depend on the exact bytes of the fixtures, so a changed fixture needs
// its rows worked out again.
class TestDcpLaterForms : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;

private slots:
    void laterForms_data();
    void laterForms();
    void refused_data();
    void refused();
};

namespace {

// An unreadable fixture aborts the whole run, so a row never goes on with empty bytes in place of
// the file.
QByteArray fixture(const QString& name)
{
    QFile f(QUILLON_FIXTURES_DIR "/dpk/" + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(name));
    return f.readAll();
}

// Cuts at the last dot, so "DemoXE160.dcp" gives "DemoXE160". A name without a dot comes back
// whole, since left() takes a negative length as everything.
QString stem(const QString& fileName)
{
    return fileName.left(fileName.lastIndexOf('.'));
}

} // namespace

void TestDcpLaterForms::laterForms_data()
{
    // The columns' order and types must match what the row lambda below streams in, and the names
    // must match the QFETCH calls in laterForms().
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("library");
    QTest::addColumn<QStringList>("required");
    QTest::addColumn<QStringList>("contains");
    QTest::addColumn<uint>("imageBase");

    // The typed parameters turn the braced lists into QStringList and the image base literals into
    // uint. Qt Test checks the type of each streamed value against its column, so a plain int
    // would not do for imageBase.
    const auto row = [](const char* name, const QString& file, const QByteArray& bytes, int version,
                        const QString& library, const QStringList& required, const QStringList& contains,
                        uint imageBase) {
        QTest::newRow(name) << file << bytes << version << library << required << contains << imageBase;
    };
    const QByteArray ctl = fixture("DemoCtl70.dcp");
    // The header counts three packages but the file holds four names, so the first one is the
    // library file name. The third unit, DemoCtl70, is missing from the expected list because it
    // bears the file's own name.
    row("PKG7, library file name first", "DemoCtl70.dcp", ctl, 7, "DemoCtl70.bpl", {"rtl70", "vcl70", "DemoBase70"},
        {"DemoCtl", "DemoCtlReg"}, 0x51000000);
    row("PKG4, no library file name", "Legacy40.dcp", fixture("Legacy40.dcp"), 4, "", {"vcl40", "vclx40"},
        {"LegacyEdit"}, 0x00400000);
    // The literal is split after \x9F because the "e" that follows is a hex digit and would
    // otherwise become part of the escape.
    row("PKG9, dotted UTF-8 units with a second name", "DemoXE160.dcp", fixture("DemoXE160.dcp"), 9, "DemoXE160.bpl",
        {"rtl160", "vcl160"},
        {"Demo.Controls", QString::fromUtf8("Demo.Ma\xC3\x9F"
                                            "e")},
        0x52000000);
    // The own unit is left out by the file's name, not by the stored one.
    row("own unit left out by the file name", "Other70.dcp", ctl, 7, "DemoCtl70.bpl", {"rtl70", "vcl70", "DemoBase70"},
        {"DemoCtl", "DemoCtlReg", "DemoCtl70"}, 0x51000000);
    {
        // The header counts one name more: the first is then a package.
        QByteArray b = ctl;
        // Offset 4 holds the number of required packages. With 4 counted and 4 names present, none
        // is left over to be the library file name.
        put32(b, 4, 4);
        row("as many names as counted: all required", "DemoCtl70.dcp", b, 7, "",
            {"DemoCtl70.bpl", "rtl70", "vcl70", "DemoBase70"}, {"DemoCtl", "DemoCtlReg"}, 0x51000000);
    }
    {
        // No names and no units; the bytes after the area are not read.
        QByteArray b = QByteArray("PKG5") + QByteArray(28, '\0') + QByteArray("\x01\x02", 2);
        // Puts the unit area at offset 32, right behind the header, with length 0. The two bytes
        // 01 02 then lie outside it.
        put32(b, 16, 32);
        row("PKG5, nothing counted", "Empty.dcp", b, 5, "", {}, {}, 0);
        put32(b, 4, 1);
        // The length 10 takes in the literal's closing zero, which ends the name in the file. The
        // area offset therefore becomes 32 + 10 = 42.
        QByteArray one = b.left(32) + QByteArray("Empty.bpl", 10);
        put32(one, 4, 0);
        put32(one, 16, 42);
        row("library file name alone", "Empty.dcp", one, 5, "Empty.bpl", {}, {}, 0);
    }
    {
        // Bytes the area holds after the counted records are not read.
        QByteArray grown = ctl.left(ctl.size() - 16) + QByteArray("\x01\x01\x01", 3) + QByteArray(16, '\0');
        // The area length at offset 12 grows with the three inserted bytes, from 101 to 104, while
        // the unit count stays. The area now ends at 173, but its records still end at 170.
        uint32_t length = 0;
        std::memcpy(&length, grown.constData() + 12, 4);
        put32(grown, 12, length + 3);
        row("area longer than its records", "DemoCtl70.dcp", grown, 7, "DemoCtl70.bpl",
            {"rtl70", "vcl70", "DemoBase70"}, {"DemoCtl", "DemoCtlReg"}, 0x51000000);
    }
}

void TestDcpLaterForms::laterForms()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(int, version);
    QFETCH(QString, library);
    QFETCH(QStringList, required);
    QFETCH(QStringList, contains);
    QFETCH(uint, imageBase);
    const auto ways = readEveryWay(bytes, m_tmp, stem(file));
    // Compares the error text with an empty string first, so a failing row prints the reader's
    // reason and returns before the result is dereferenced.
    QCOMPARE(QString::fromStdString(ways.front().second ? std::string() : ways.front().second.error()), QString());
    const DcpContents& c = *ways.front().second;
    QCOMPARE(c.version, version);
    QCOMPARE(QString::fromStdString(c.signature), "PKG" + QString::number(version));
    QCOMPARE(QString::fromStdString(c.libraryFileName), library);
    QCOMPARE(toList(c.requiredPackages), required);
    // Units are decoded as UTF-8 here because the PKG9 row has a letter stored as the two bytes C3
    // 9F.
    QStringList units;
    for (std::string_view u : c.containedUnits)
        units << QString::fromUtf8(u.data(), qsizetype(u.size()));
    QCOMPARE(units, contains);
    QCOMPARE(toList(c.files), QStringList());
    QCOMPARE(c.imageBase(), uint32_t(imageBase));
    for (const auto& [way, other] : ways)
        QVERIFY2(sameContents(other, c), way);
}

void TestDcpLaterForms::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    const QByteArray ctl = fixture("DemoCtl70.dcp");
    // DemoCtl70.dcp, 186 bytes: names 32..69 (DemoCtl70.bpl 32, rtl70 46,
    // vcl70 52, DemoBase70 58), area 69..170 (records at 69, 101, 136).
    // The extended form's reader refuses a counted form's layout.
    QTest::newRow("PKX0 with a PKG7 layout")
        << fixture("Other.dcp")
        << "signature PKX0: the header counts 3 unit table entries, more than the table of 101 bytes can hold";
    // A signature the reader does not know is the whole reason, with no layout detail after it,
    // although the rest of the bytes is a valid PKG7 layout.
    QTest::newRow("PKX and another digit") << QByteArray("PKX2") + ctl.mid(4) << "signature PKX2";
    QTest::newRow("control byte in a required name")
        << fixture("BadName.dcp") << "signature PKG7: the name at offset 38 holds the control byte 0x01";
    QTest::newRow("PKG and a letter") << QByteArray("PKGA") + ctl.mid(4) << "signature PKGA";
    QTest::newRow("PKX and a control byte, shown escaped")
        << QByteArray("PKX\x02", 4) + ctl.mid(4) << "signature PKX\\x02";
    QTest::newRow("PKX0 alone") << QByteArray("PKX0")
                                << "signature PKX0: the file ends inside the header, after 4 bytes";
    // The explicit length 4 is needed, as QByteArray would otherwise stop at the zero and the
    // signature would lose its last byte.
    QTest::newRow("PKG and a zero byte") << QByteArray("PKG\0", 4) + ctl.mid(4) << "signature PKG\\x00";

    struct Cut {
        const char* name;
        int size;
        const char* reason;
    };
    // The area must fit the file before names or units are looked at, so even the cut at 50,
    // inside the names, is reported as an area fault. The cut at 169 is one byte short of the
    // area's end, 69 + 101 = 170.
    const Cut cuts[] = {
        {"signature alone", 4, "the file ends inside the header, after 4 bytes"},
        {"inside the header", 31, "the file ends inside the header, after 31 bytes"},
        {"inside the names", 50, "the unit area of 101 bytes at offset 69 does not lie inside the file of 50 bytes"},
        {"inside the last unit name", 169,
         "the unit area of 101 bytes at offset 69 does not lie inside the file of 169 bytes"},
    };
    for (const Cut& c : cuts)
        QTest::newRow(c.name) << ctl.left(c.size) << QString("signature PKG7: ") + c.reason;

    // Works on a copy and overwrites as many bytes as it is given, so ctl stays intact for later
    // rows and all other offsets hold.
    const auto changed = [&ctl](int off, const QByteArray& with) {
        QByteArray b = ctl;
        b.replace(off, with.size(), with);
        return b;
    };
    QTest::newRow("one required package more than the names")
        << changed(4, u32(5)) << "signature PKG7: the header counts 5 required packages, the file names 4";
    // Two packages and a library file name allow three names, and the file has four.
    QTest::newRow("two names more than counted")
        << changed(4, u32(2))
        << "signature PKG7: the names before the unit area are more than the 2 required "
           "packages the header counts and a library file name";
    QTest::newRow("more names than counted, stopped early")
        << changed(4, u32(0))
        << "signature PKG7: the names before the unit area are more than the 0 required "
           "packages the header counts and a library file name";
    // Adding one to this count for the library file name would wrap to 0 in 32 bits.
    QTest::newRow("required count far beyond the names")
        << changed(4, u32(0xFFFFFFFF))
        << "signature PKG7: the header counts 4294967295 required packages, the file names 4";
    QTest::newRow("area offset inside a name")
        << changed(16, u32(50)) << "signature PKG7: the name at offset 46 runs past offset 50";
    // 20 + 101 = 121 would fit the file, but the area may not begin inside the 32-byte header. The
    // reason is worded as for an area past the end.
    QTest::newRow("area offset inside the header")
        << changed(16, u32(20))
        << "signature PKG7: the unit area of 101 bytes at offset 20 does not lie inside the file of 186 bytes";
    // In 32 bits, 69 + 4294967295 wraps to 68, which would look like an end inside the file.
    QTest::newRow("area length wraps past 4 GB")
        << changed(12, u32(0xFFFFFFFF))
        << "signature PKG7: the unit area of 4294967295 bytes at offset 69 does not lie inside the file of 186 bytes";
    // Times the 24 bytes before each name, this count wraps to 0 in 32 bits.
    QTest::newRow("unit count larger than the area can hold")
        << changed(8, u32(0x40000000))
        << "signature PKG7: the header counts 1073741824 contained units, more than the unit area of 101 bytes can "
           "hold";
    // Three records fill the area exactly, so a fourth would begin at its end, 170.
    QTest::newRow("one unit more than the records")
        << changed(8, u32(4))
        << "signature PKG7: the unit record at offset 170 runs past the unit area's end at offset 170";
    // The area now ends at 69 + 99 = 168, while the last name, DemoCtl70, needs the bytes 160 to
    // 169 with its zero.
    QTest::newRow("unit name runs past the area")
        << changed(12, u32(99)) << "signature PKG7: the unit name at offset 160 runs past offset 168";
    QTest::newRow("empty unit name") << changed(69 + 24, QByteArray(1, '\0'))
                                     << "signature PKG7: the unit name at offset 93 is empty";
    QTest::newRow("empty required name") << changed(52, QByteArray(1, '\0'))
                                         << "signature PKG7: the name at offset 52 is empty";
    // The changed byte is at 47, but the reason gives the offset where the name starts, 46.
    QTest::newRow("byte the code page leaves undefined")
        << changed(47, QByteArray("\x81"))
        << "signature PKG7: the name at offset 46 holds the byte 0x81, which code page CP1252 does not define";
    QTest::newRow("DEL byte in a unit name")
        << changed(69 + 24 + 1, QByteArray("\x7F"))
        << "signature PKG7: the unit name at offset 93 holds the control byte 0x7F";

    const QByteArray xe = fixture("DemoXE160.dcp");
    // 0x9C is 156, the ninth byte of the name that starts at 148.
    QByteArray badUtf8 = xe;
    badUtf8[0x9C] = 'x'; // "Demo.Ma", C3, "x": a lead byte without its follower
    QTest::newRow("PKG9 name that is not UTF-8")
        << badUtf8 << "signature PKG9: the unit name at offset 148 holds bytes that are not UTF-8";
    QByteArray badSecond = xe;
    badSecond[0x68] = '\x05'; // inside "Demo.Controls.pas"
    QTest::newRow("PKG9 control byte in the second name")
        << badSecond << "signature PKG9: the second name of a unit record at offset 102 holds the control byte 0x05";
    // The area ends at 60 + 166 = 226, two bytes past the cut at 224.
    QTest::newRow("PKG9 cut inside the last second name")
        << xe.left(0xE0)
        << "signature PKG9: the unit area of 166 bytes at offset 60 does not lie inside the file of 224 bytes";
    QByteArray shortArea = xe;
    // Shortens only the area, to end at 60 + 160 = 220. The file still holds the whole name, so
    // the area's end is the limit that counts.
    put32(shortArea, 12, 160);
    QTest::newRow("PKG9 second name runs past the area")
        << shortArea << "signature PKG9: the second name of a unit record at offset 212 runs past offset 220";
}

// A refused file keeps nothing: the read fails with the reason (and
// readCompiledPackage's message names it), of the kind and at the offset
// the reason gives.
void TestDcpLaterForms::refused()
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
        // A file that claims more bytes than it gives is refused for the
        // size it claims, or where its bytes end.
        if (std::string_view(way) == "file shortened after opening" && !other.ok() && other.error() != c.error()) {
            // Drops the file size from a reason, so two reasons that differ only in that size
            // count as equal. A reason without that phrase is compared whole.
            const auto upToSize = [](const std::string& r) { return r.substr(0, r.find(" the file of ")); };
            QVERIFY2(other.error().find(" the file ends inside ") != std::string::npos ||
                         upToSize(other.error()) == upToSize(c.error()),
                     other.error().c_str());
            continue;
        }
        QVERIFY2(sameContents(other, c), way);
    }
}

QTEST_GUILESS_MAIN(TestDcpLaterForms)
#include "tst_dcplaterforms.moc"
