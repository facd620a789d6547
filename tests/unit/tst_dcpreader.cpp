// The compiled package reader: the string readers it is built on, the walk
// of a compiled package by its stored offsets and lengths, and the files it
// refuses because they break that layout or end before it does. Every
// layout is read from memory, from a file and through small windows, which
// must all give the same.

#include "dcp/CompiledPackageReader.h"
#include "dpk/CompiledPackageFile.h"
#include "platform/PositionedFile.h"
#include "support/DcpReadWays.h"
#include "util/ByteStream.h"
#include "util/StringText.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace quillon;
using namespace quillon::test;

namespace {

// A compiled package laid out from its parts: header, required names, one
// unit record per name (the last one holding the lead block offset), the
// lead block right after the area, the file records and the end record.
struct DcpLayout {
    QByteArray bytes;
    int areaOffset = 0;
    int lastUnitRecord = 0;
    int leadBlock = 0;
    int fileRecords = 0;
};

DcpLayout layOut(const std::vector<QByteArray>& required, const std::vector<QByteArray>& units,
                 const std::vector<QByteArray>& files, uint32_t imageBase = 0x00400000, uint8_t build = 0)
{
    DcpLayout l;
    QByteArray names;
    for (const QByteArray& r : required)
        names += r + '\0';
    l.areaOffset = 32 + int(names.size());
    QByteArray area;
    int areaLength = 0;
    for (const QByteArray& u : units)
        areaLength += 21 + int(u.size());
    l.leadBlock = l.areaOffset + areaLength;
    for (size_t i = 0; i < units.size(); ++i) {
        if (i + 1 == units.size())
            l.lastUnitRecord = l.areaOffset + int(area.size());
        area +=
            u32(i + 1 == units.size() ? uint32_t(l.leadBlock) : 0x11111111u) + QByteArray(16, '\x22') + units[i] + '\0';
    }
    QByteArray lead = QByteArray(20, '\x33') + char(11) + "DemoPkg.dcp" + QByteArray(6, '\x44');
    l.fileRecords = l.leadBlock + int(lead.size());
    QByteArray records;
    for (const QByteArray& f : files)
        records += char(f.size()) + f + u32(0) + QByteArray(2, '\0');
    records += char(0) + u32(0xFFFFFFFF) + QByteArray(2, '\0');

    QByteArray header(32, '\0');
    header.replace(12, 4, u32(uint32_t(areaLength)));
    header.replace(16, 4, u32(uint32_t(l.areaOffset)));
    header.replace(20, 4, u32(imageBase));
    header[29] = char(build);
    l.bytes = header + names + area + lead + records;
    return l;
}

// The standard package of the tables below:
//   32 "vcl30"; area 38..123: DemoEdit (29), DemoReg (28), DemoPkg (28);
//   lead block 123..161 (name at 144..154); DemoPkg.res 161..179 (name at
//   162..172), Extra.res 179..195, end record 195..202 (marker 196..199).
DcpLayout standard()
{
    return layOut({"vcl30"}, {"DemoEdit", "DemoReg", "DemoPkg"}, {"DemoPkg.res", "Extra.res"});
}

// Bytes the process has read through read() and pread() so far (holes in a
// sparse file count too); -1 where the system does not tell.
int64_t bytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    int64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

} // namespace

class TestDcpReader : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;

private slots:
    void escapeQuotes_data();
    void escapeQuotes();
    void stringReaders_data();
    void stringReaders();
    void byteStreamNeverLeavesTheBytes();
    void workedExample();
    void layouts_data();
    void layouts();
    void refused_data();
    void refused();
    void fixturesMatchTheirScript();
    void sourceWindows();
    void hugeSparseFile();
    void fileShortenedWhileRead();
    void unreadableFile();
};

void TestDcpReader::escapeQuotes_data()
{
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<QByteArray>("out");
    QTest::newRow("apostrophe") << QByteArray("It's mine") << QByteArray("It''s mine");
    QTest::newRow("only quotes") << QByteArray("''") << QByteArray("''''");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("double quotes and ANSI bytes untouched") << QByteArray("\"Gr\xF6\xDF"
                                                                          "e\"")
                                                            << QByteArray("\"Gr\xF6\xDF"
                                                                          "e\"");
}

void TestDcpReader::escapeQuotes()
{
    QFETCH(QByteArray, in);
    QFETCH(QByteArray, out);
    QCOMPARE(QByteArray::fromStdString(quillon::escapeQuotes(in.toStdString())), out);
}

void TestDcpReader::stringReaders_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("count"); // -1: zero-terminated reader
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("ended");

    QTest::newRow("z: stops at zero, consumes it")
        << QByteArray("abc\0def", 7) << -1 << QByteArray("abc") << 4 << false;
    QTest::newRow("z: empty name") << QByteArray("\0x", 2) << -1 << QByteArray() << 1 << false;
    QTest::newRow("z: bytes end first") << QByteArray("abc") << -1 << QByteArray("abc") << 3 << true;
    QTest::newRow("z: nothing left") << QByteArray() << -1 << QByteArray() << 0 << true;
    QTest::newRow("counted: whole count") << QByteArray("abcdef") << 3 << QByteArray("abc") << 3 << false;
    QTest::newRow("counted: early zero counts as read")
        << QByteArray("ab\0cd", 5) << 5 << QByteArray("ab") << 3 << false;
    QTest::newRow("counted: zero right after the count is not read")
        << QByteArray("ab\0", 3) << 2 << QByteArray("ab") << 2 << false;
    QTest::newRow("counted: count 0 reads nothing") << QByteArray("abc") << 0 << QByteArray() << 0 << false;
    QTest::newRow("counted: bytes end first") << QByteArray("ab") << 5 << QByteArray("ab") << 2 << true;
    QTest::newRow("counted: high bytes kept") << QByteArray("\xF6\xFF") << 2 << QByteArray("\xF6\xFF") << 2 << false;
}

void TestDcpReader::stringReaders()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, count);
    QFETCH(QByteArray, expected);
    QFETCH(int, position);
    QFETCH(bool, ended);
    ByteStream s(std::string_view(bytes.constData(), size_t(bytes.size())));
    const std::string got = count < 0 ? readZString(s) : readCountedString(s, count);
    QCOMPARE(QByteArray::fromStdString(got), expected);
    QCOMPARE(s.position(), int64_t(position));
    QCOMPARE(s.ended(), ended);
}

void TestDcpReader::byteStreamNeverLeavesTheBytes()
{
    const std::string bytes = "abcd";
    ByteStream s(bytes);
    for (int64_t pos : {int64_t(-1), int64_t(-100000), int64_t(4), int64_t(1) << 40}) {
        ByteStream t(bytes);
        t.seek(pos);
        uint8_t b = 0;
        QVERIFY(!t.readByte(b));
        QVERIFY(t.ended());
        ByteStream u(bytes);
        u.seek(pos);
        QCOMPARE(readZString(u), std::string());
        QVERIFY(u.ended());
        ByteStream w(bytes);
        w.seek(pos);
        QCOMPARE(readCountedString(w, 3), std::string());
        QVERIFY(w.ended());
    }
    s.seek(2);
    QVERIFY(!s.read<uint32_t>()); // two bytes left: nothing read
    QCOMPARE(s.position(), int64_t(2));
    QVERIFY(s.ended());
}

void TestDcpReader::workedExample()
{
    const std::string path = QUILLON_FIXTURES_DIR "/dpk/DemoPkg.dcp";
    Result<DcpContents> read = readCompiledPackage(path);
    QVERIFY(read.ok());
    // The reader keeps every unit; the package source leaves out its own.
    QCOMPARE(toList(read->containedUnits), (QStringList{"DemoEdit", "DemoReg", "DemoPkg"}));
    leaveOutUnitNamedLikeFile(*read, path);
    const DcpContents& c = *read;
    QCOMPARE(toList(c.requiredPackages), QStringList{"vcl30"});
    QCOMPARE(toList(c.containedUnits), (QStringList{"DemoEdit", "DemoReg"}));
    QCOMPARE(toList(c.files), QStringList{"DemoPkg.res"});
    QCOMPARE(c.imageBase(), 0x00400000u);
    QCOMPARE(c.buildByte(), uint8_t(0));
}

void TestDcpReader::layouts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("required");
    QTest::addColumn<QStringList>("contains");
    QTest::addColumn<QStringList>("files");

    const QStringList units{"DemoEdit", "DemoReg"};
    QTest::newRow("standard") << standard().bytes << QStringList{"vcl30"} << units
                              << QStringList{"DemoPkg.res", "Extra.res"};
    QTest::newRow("area offset 32: no required package")
        << layOut({}, {"DemoEdit"}, {"DemoPkg.res"}).bytes << QStringList() << QStringList{"DemoEdit"}
        << QStringList{"DemoPkg.res"};
    QTest::newRow("two zero bytes: an empty required name")
        << layOut({"vcl30", "", "vclx30"}, {"DemoEdit"}, {}).bytes << QStringList{"vcl30", "", "vclx30"}
        << QStringList{"DemoEdit"} << QStringList();
    QTest::newRow("own name ignoring case left out, SysInit kept")
        << layOut({}, {"demopkg", "SysInit", "DemoEdit", "DEMOPKG"}, {}).bytes << QStringList()
        << QStringList{"SysInit", "DemoEdit"} << QStringList();
    QTest::newRow("duplicates kept, not sorted")
        << layOut({"vclx30", "vcl30", "vcl30"}, {"Zeta", "Alpha", "Zeta"}, {"b.res", "a.res"}).bytes
        << QStringList{"vclx30", "vcl30", "vcl30"} << QStringList{"Zeta", "Alpha", "Zeta"}
        << QStringList{"b.res", "a.res"};
    {
        QByteArray b = standard().bytes;
        b.replace(0, 4, "PKG3");
        QTest::newRow("signature PKG3: the first form")
            << b << QStringList{"vcl30"} << units << QStringList{"DemoPkg.res", "Extra.res"};
    }
    QTest::newRow("end record first: no file") << layOut({"vcl30"}, {"DemoEdit"}, {}).bytes << QStringList{"vcl30"}
                                               << QStringList{"DemoEdit"} << QStringList();
    QTest::newRow("names with bytes above 0x7F")
        << layOut({"Gr\xF6\xDF"
                   "e"},
                  {"\xC4nderung"}, {"\xE9t\xE9.res"})
               .bytes
        << QStringList{QString::fromLatin1("Gr\xF6\xDF"
                                           "e")}
        << QStringList{QString::fromLatin1("\xC4nderung")} << QStringList{QString::fromLatin1("\xE9t\xE9.res")};

    {
        // The first records' lead block offsets point nowhere; only the last
        // one's counts.
        DcpLayout l = standard();
        put32(l.bytes, l.areaOffset, 0xFFFFFF00);
        put32(l.bytes, l.areaOffset + 29, 7);
        QTest::newRow("only the last unit record's lead offset counts")
            << l.bytes << QStringList{"vcl30"} << units << QStringList{"DemoPkg.res", "Extra.res"};
    }
    {
        // File records: "ab", zero, "cd" in a five-byte name. The name reads
        // as "ab"; the marker is read right after the three bytes consumed
        // ("cd" and two bytes of the real marker), and the next record still
        // starts N + 7 bytes on.
        DcpLayout l = layOut({}, {"DemoEdit"}, {});
        QByteArray b = l.bytes.left(l.fileRecords);
        b += char(5) + QByteArray("ab\0cd", 5) + u32(0) + QByteArray(2, '\0');
        b += char(5) + QByteArray("x.res") + u32(0) + QByteArray(2, '\0');
        b += char(0) + u32(0xFFFFFFFF);
        QTest::newRow("zero inside a file name")
            << b << QStringList() << QStringList{"DemoEdit"} << QStringList{"ab", "x.res"};

        QByteArray m = l.bytes.left(l.fileRecords);
        m += char(8) + QByteArray("ab\0", 3) + u32(0xFFFFFFFF) + QByteArray("z") + u32(0) + QByteArray(2, '\0');
        m += char(5) + QByteArray("x.res") + u32(0) + QByteArray(2, '\0');
        m += char(0) + u32(0xFFFFFFFF);
        QTest::newRow("marker read from inside a name ends the list")
            << m << QStringList() << QStringList{"DemoEdit"} << QStringList();
    }
    {
        // The end record's two unused bytes may be missing; its marker may
        // not.
        const DcpLayout l = standard();
        QTest::newRow("end record without its two unused bytes")
            << l.bytes.left(l.bytes.size() - 2) << QStringList{"vcl30"} << units
            << QStringList{"DemoPkg.res", "Extra.res"};
    }
}

void TestDcpReader::layouts()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, required);
    QFETCH(QStringList, contains);
    QFETCH(QStringList, files);
    const auto ways = readEveryWay(bytes, m_tmp);
    QVERIFY(ways.front().second.ok());
    const DcpContents& c = *ways.front().second;
    QCOMPARE(toList(c.requiredPackages), required);
    QCOMPARE(toList(c.containedUnits), contains);
    QCOMPARE(toList(c.files), files);
    for (const auto& [way, other] : ways)
        QVERIFY2(sameContents(other, c), way);
}

void TestDcpReader::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<qulonglong>("offset");

    // Each rule of the layout broken in the standard package (202 bytes;
    // see standard()).
    const DcpLayout l = standard();
    const auto changed = [&l](int off, uint32_t value) {
        QByteArray b = l.bytes;
        put32(b, off, value);
        return b;
    };
    const auto endsInside = [](int record, int size) {
        return QString("the file record at offset %1 runs past the end of the file of %2 bytes, before the end "
                       "marker FFFFFFFF")
            .arg(record)
            .arg(size);
    };
    struct Row {
        const char* name;
        QByteArray bytes;
        QString reason;
        qulonglong offset;
    };
    const Row rows[] = {
        {"empty file", QByteArray(), "the file is empty", 0},
        {"cut inside the header", l.bytes.left(20), "the file ends inside the header, after 20 bytes", 20},
        {"header only: the area lies past the end", l.bytes.left(32),
         "the unit area of 85 bytes at offset 38 does not lie inside the file of 32 bytes", 38},
        {"area offset inside the header", changed(16, 20), "the unit area at offset 20 begins inside the header", 20},
        {"area offset negative", changed(16, uint32_t(-8)),
         "the unit area of 85 bytes at offset 4294967288 does not lie inside the file of 202 bytes", 4294967288},
        {"area length negative", changed(12, uint32_t(-85)),
         "the unit area of 4294967211 bytes at offset 38 does not lie inside the file of 202 bytes", 38},
        {"area longer than the file", changed(12, 165),
         "the unit area of 165 bytes at offset 38 does not lie inside the file of 202 bytes", 38},
        {"area empty: no record names the lead block", changed(12, 0),
         "the unit area at offset 38 is empty, so no unit record names the lead block", 38},
        {"required name across the area offset", changed(16, 36),
         "the required package name at offset 32 runs past the unit area at offset 36", 32},
        {"unit record's fixed bytes past the area's end", changed(12, 67),
         "the unit record at offset 95 runs past the unit area's end at offset 105", 95},
        {"unit name past the area's end", changed(12, 80),
         "the unit name at offset 115 runs past the unit area's end at offset 118", 115},
        {"lead block offset past the end", changed(l.lastUnitRecord, 0xFFFFFFF0),
         "the lead block at offset 4294967280 runs past the end of the file of 202 bytes", 4294967280},
        {"lead block name longer than the file",
         [&l] {
             QByteArray b = l.bytes;
             b[l.leadBlock + 20] = char(200);
             return b;
         }(),
         "the lead block at offset 123 runs past the end of the file of 202 bytes", 123},
        {"cut inside the lead block", l.bytes.left(150),
         "the lead block at offset 123 runs past the end of the file of 150 bytes", 123},
        {"cut inside a file name", l.bytes.left(170), endsInside(161, 170), 161},
        {"cut after a file record", l.bytes.left(179), endsInside(179, 179), 179},
        {"cut inside the end marker", l.bytes.left(197), endsInside(195, 197), 195},
        {"no end marker before the end", changed(196, 0), endsInside(202, 202), 202},
        {"text", QByteArray("This is a text file, not a compiled package.\n"),
         "the unit area of 1713403000 bytes at offset 744844393 does not lie inside the file of 45 bytes", 744844393},
    };
    for (const Row& r : rows)
        QTest::newRow(r.name) << r.bytes << r.reason << r.offset;

    QByteArray pkg3 = changed(12, 0);
    pkg3.replace(0, 4, "PKG3");
    QTest::newRow("signature PKG3: the reason after it")
        << pkg3 << "signature PKG3: the unit area at offset 38 is empty, so no unit record names the lead block"
        << qulonglong(38);
}

// A file that breaks the layout is no compiled package: the read keeps
// nothing and gives the reason and the offset; read from a file, the
// message names the file.
void TestDcpReader::refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QFETCH(qulonglong, offset);
    const auto ways = readEveryWay(bytes, m_tmp);
    const Result<DcpContents>& c = ways.front().second;
    QVERIFY(!c.ok());
    QCOMPARE(QString::fromStdString(c.error()), reason);
    QCOMPARE(c.kind(), ErrorKind::NotAPackage);
    QCOMPARE(c.failure().offset, std::optional<uint64_t>(offset));
    for (const auto& [way, other] : ways) {
        // A file that claims more bytes than it gives is refused where its
        // bytes end, or for the size it claims.
        if (std::string_view(way) == "file shortened after opening" && !other.ok() && other.error() != c.error()) {
            QCOMPARE(other.kind(), ErrorKind::NotAPackage);
            continue;
        }
        QVERIFY2(sameContents(other, c), way);
    }
}

// The committed compiled package fixtures are what their script writes.
void TestDcpReader::fixturesMatchTheirScript()
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), {QUILLON_FIXTURES_DIR "/dpk/build.sh", "--check"});
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, p.readAll().constData());
}

// The window of a stream over a source: a name longer than the window is
// still read whole, and a name without its zero byte ends the stream
// without the window growing past one chunk.
void TestDcpReader::sourceWindows()
{
    std::vector<char> bytes;
    const std::string longName(1000, 'n');
    for (const std::string& part : {std::string("ab"), longName, std::string("c")})
        bytes.insert(bytes.end(), part.c_str(), part.c_str() + part.size() + 1);
    bytes.insert(bytes.end(), 5000, 'x'); // no zero until the end
    ByteStream s(int64_t(bytes.size()), sourceOver(bytes), 16);
    for (const std::string& want : {std::string("ab"), longName, std::string("c")}) {
        s.loadToZero();
        QCOMPARE(readZString(s), want);
        QVERIFY(!s.ended());
    }
    s.loadToZero();
    QVERIFY(s.rest().size() <= 16);
    QVERIFY(readZString(s).size() <= 16);
    QVERIFY(s.ended());

    // A zero further on than the longest name is not looked for.
    std::vector<char> huge(size_t(ByteStream::MaxNameLength) + 100, 'h');
    huge.push_back('\0');
    ByteStream h(int64_t(huge.size()), sourceOver(huge), 4096);
    h.loadToZero();
    QVERIFY(h.rest().size() <= 4096);
    QVERIFY(h.rest().find('\0') == std::string_view::npos);

    // Fields across a window's edge, and one past the end.
    ByteStream t(int64_t(bytes.size()), sourceOver(bytes), 4);
    t.seek(1);
    QCOMPARE(t.read<uint32_t>(), std::optional<uint32_t>(0x6E6E0062)); // "b", zero, "nn"
    t.seek(int64_t(bytes.size()) - 2);
    QVERIFY(!t.read<uint32_t>());
    QVERIFY(t.ended());
}

// A 1.5 GB compiled package whose layout names only its first bytes (the
// rest is a hole in a sparse file) is read by those bytes alone.
void TestDcpReader::hugeSparseFile()
{
    const std::string path = m_tmp.filePath(QStringLiteral("DemoPkg.dcp")).toStdString();
    QFile::remove(QString::fromStdString(path));
    QVERIFY(QFile::copy(QUILLON_FIXTURES_DIR "/dpk/DemoPkg.dcp", QString::fromStdString(path)));
    QCOMPARE(::truncate(path.c_str(), off_t(1536) << 20), 0);

    const int64_t before = bytesReadSoFar();
    Result<DcpContents> r = readCompiledPackage(path);
    const int64_t read = bytesReadSoFar() - before;
    QVERIFY(r.ok());
    leaveOutUnitNamedLikeFile(*r, path);
    const DcpContents& c = *r;
    QCOMPARE(toList(c.requiredPackages), QStringList{"vcl30"});
    QCOMPARE(toList(c.containedUnits), (QStringList{"DemoEdit", "DemoReg"}));
    QCOMPARE(toList(c.files), QStringList{"DemoPkg.res"});
    QCOMPARE(c.imageBase(), 0x00400000u);
    if (before < 0)
        QSKIP("the system does not count the bytes a process reads");
    QVERIFY2(read < (int64_t(1) << 20), qPrintable(QString::number(read)));
    QFile::remove(QString::fromStdString(path));
}

// The file under the reader's stream is shortened after it was opened: a
// read gives what the file still holds, which ends the bytes there, and
// the file is then refused for what it holds.
void TestDcpReader::fileShortenedWhileRead()
{
    const std::string path = m_tmp.filePath(QStringLiteral("DemoPkg.dcp")).toStdString();
    QFile::remove(QString::fromStdString(path));
    QVERIFY(QFile::copy(QUILLON_FIXTURES_DIR "/dpk/DemoPkg.dcp", QString::fromStdString(path)));
    auto opened = PositionedFile::open(path, 1 << 20);
    QVERIFY(opened.ok());
    const PositionedFile& file = **opened;
    const uint64_t size = file.size();
    QCOMPARE(::truncate(path.c_str(), 80), 0); // inside the second unit record

    std::vector<char> buffer(size);
    const Result<size_t> got = file.readInto(0, buffer.data(), buffer.size());
    QVERIFY(got.ok());
    QCOMPARE(*got, size_t(80));
    const Result<size_t> past = file.readInto(80, buffer.data(), 10);
    QVERIFY(past.ok());
    QCOMPARE(*past, size_t(0));

    // Through the stream, as readCompiledPackage reads: the first read
    // finds the end at byte 80, inside the unit area.
    ByteStream stream(int64_t(size), [&file](int64_t off, char* into, size_t n) -> size_t {
        const Result<size_t> r = file.readInto(uint64_t(off), into, n);
        return r ? *r : 0;
    });
    const Result<DcpContents> c = readDcpStream(stream);
    QVERIFY(!c.ok());
    QCOMPARE(c.kind(), ErrorKind::NotAPackage);
    QCOMPARE(c.error(), std::string("the unit area of 85 bytes at offset 38 does not lie inside the file of 80 bytes"));
    QFile::remove(QString::fromStdString(path));
}

void TestDcpReader::unreadableFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string missing = (dir.path() + "/Missing.dcp").toStdString();
    const std::string folder = (dir.path() + "/Folder.dcp").toStdString();
    QVERIFY(QDir().mkdir(QString::fromStdString(folder)));
    for (const std::string& path : {missing, folder}) {
        const Result<DcpContents> r = readCompiledPackage(path);
        QVERIFY(!r.ok());
        QCOMPARE(r.kind(), ErrorKind::FileAccess);
        QCOMPARE(r.failure().file, path);
        QCOMPARE(withCompiledPackageMessage(r.failure()).what, "Cannot open file " + path);
    }
}

QTEST_GUILESS_MAIN(TestDcpReader)
#include "tst_dcpreader.moc"
