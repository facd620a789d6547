// The package module against modules built by a real linker (tests/fixtures)
// and against damaged images from the in-test builder.

#include "package/PackageImage.h"
#include "package/PackageInfo.h"
#include "support/PackageTestKit.h"
#include "support/PeBuilder.h"
#include "util/Error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillon;
using namespace quillon::test;

using Damage = std::function<void(PeFile&)>;
// QtTest keeps the columns of a data table by metatype, so the function type has to be registered
// before addColumn and QFETCH can carry a Damage from a row to its test.
Q_DECLARE_METATYPE(Damage)
// Something another program does to a file on disk.
using FileChange = std::function<void(const std::string& path)>;
Q_DECLARE_METATYPE(FileChange)

namespace {

// Fixture bytes are a precondition of the tests, not something under test, so a file that cannot
// be opened ends the whole run through qFatal instead of failing one row. An empty array therefore
// means an empty file.
QByteArray readAll(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", path.c_str());
    return f.readAll();
}

void writeBytes(const std::string& path, const QByteArray& bytes)
{
    // A new file each time: rewriting a file in place after truncating it
    // makes some file systems flush it on close, which is slow in a loop.
    QFile::remove(QString::fromStdString(path));
    QFile f(QString::fromStdString(path));
    // A short write counts as a failure too. A file cut by accident would look like one of the
    // deliberately damaged ones and make a test pass or fail for the wrong reason.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", path.c_str());
}

// Builds the expected text of a load failure: the name exactly as the caller gave it, a CR LF,
// then the reason. The tests compare whole strings, so the line break and the full stop after the
// name are part of what they hold fixed.
std::string loadFailure(const std::string& file, const std::string& reason)
{
    return "Can't load package " + file + ".\r\n" + reason;
}

} // namespace

// QtTest runs the private slots in the order they are declared, and calls a slot ending in _data
// first to fill the rows for the slot of the same name. A failed QVERIFY or QCOMPARE returns from
// its function, so the lines after it do not run for that row.
class TestPackageModule : public QObject {
    Q_OBJECT

private:
    // Shared by all tests of the class and deleted with the object. Tests that write to the same
    // name in every row rely on the earlier file being replaced, and tests that use QFile::copy
    // need a name not yet taken, as copy does not overwrite.
    QTemporaryDir m_tmp;
    std::string tmpPath(const char* name) const { return (m_tmp.path() + "/" + name).toStdString(); }

private slots:
    // When initTestCase fails, QtTest skips the remaining tests, so none of them has to check the
    // directory again before writing into it.
    void initTestCase() { QVERIFY(m_tmp.isValid()); }

    // The rows separate the two conditions a reader might confuse. NoInfo.dpl opens although it
    // has no information table, while DemoApp.exe has a table and is still refused, so the table
    // does not decide whether a file counts as a package.
    void openFixtures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("isPackage");
        QTest::newRow("package") << "DemoPkg.dpl" << true;
        QTest::newRow("ordinal base 3") << "OrdBase.dpl" << true;
        QTest::newRow("package without table") << "NoInfo.dpl" << true;
        QTest::newRow("library without Initialize") << "Plain.dll" << false;
        QTest::newRow("library exporting nothing") << "NoExports.dll" << false;
        QTest::newRow("program with a table") << "DemoApp.exe" << false;
    }
    void openFixtures()
    {
        QFETCH(QString, file);
        QFETCH(bool, isPackage);
        const std::string path = fixture(file.toUtf8().constData());
        const Result<PackageImage> m = PackageImage::open(path);
        if (isPackage) {
            QVERIFY(m.ok());
            // The name as given and the full path are equal here because the fixture path is
            // already a full one. openRelativeName covers the case where they differ.
            QCOMPARE(m->fileName(), path);
            QCOMPARE(m->fullPath(), path);
        } else {
            QVERIFY(!m.ok());
            // A sound image that is no package has its own kind and message, apart from the
            // Malformed kind that openLoadErrors expects for unreadable images. The failure also
            // carries the path, so a caller need not take it out of the text.
            QCOMPARE(m.kind(), ErrorKind::NotAPackage);
            QCOMPARE(m.error(), "Invalid package file '" + path + "'");
            QCOMPARE(m.failure().file, path);
        }
    }

    // Files that are no readable image: the name as given, then the reason.
    void openLoadErrors_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        // The cuts below follow the layout of this one fixture: the PE signature at 0x80, the file
        // header at 0x84 and the optional header at 0x98. If the fixture is rebuilt with another
        // header layout, the offsets have to move with it.
        const QByteArray demo = readAll(fixture("DemoPkg.dpl"));
        const QString notWin32 = "The file is not a Win32 image (%1)";
        QTest::newRow("empty") << QByteArray() << notWin32.arg("too small for an MZ header");
        QTest::newRow("text")
            << QByteArray("package DemoPkg;\r\n\r\nrequires\r\n  vcl30;\r\n\r\ncontains\r\n  DemoEdit;\r\n\r\nend.\r\n")
            << notWin32.arg("no MZ signature");
        // The four bytes at 0x3C hold the little-endian offset of the PE signature. Changing the
        // low byte from 0x80 to 0xF0 makes it point to byte 240 of a file that is only 128 bytes
        // long.
        QByteArray mzOnly = demo.left(0x80);
        mzOnly[0x3C] = char(0xF0);
        QTest::newRow("PE offset past the end") << mzOnly << notWin32.arg("no PE signature");
        // Each length ends inside a different header. 0x82 leaves two of the four signature bytes,
        // 0x90 leaves 12 of the 20 bytes of the file header, and 0x98 stops exactly where the
        // optional header would begin.
        QTest::newRow("cut in the PE signature") << demo.left(0x82) << notWin32.arg("no PE signature");
        QTest::newRow("cut in the file header") << demo.left(0x90) << notWin32.arg("truncated file header");
        QTest::newRow("cut before the optional header") << demo.left(0x98) << notWin32.arg("truncated optional header");
        QTest::newRow("cut in the optional header") << demo.left(0xC0) << notWin32.arg("truncated optional header");
        QTest::newRow("cut in the section table")
            << demo.left(0x1A0) << notWin32.arg("section table past the end of the file");
        // One byte less is enough to be refused, because the data of the last section reaches to
        // the very end of the file. openEveryTruncation depends on this too: its longest prefix is
        // this same cut.
        QTest::newRow("last section past the end")
            << demo.left(demo.size() - 1) << notWin32.arg("the data of section 5 lies past the end of the file");
        // The optional header opens with a 16-bit little-endian magic, so the bytes 07 01 read as
        // 0x107. PE32 has 0x10B and PE32+ has 0x20B; anything else leaves the layout of the
        // following fields unknown.
        QByteArray magic = demo;
        magic[0x98] = 0x07;
        magic[0x99] = 0x01;
        QTest::newRow("unknown optional header") << magic << notWin32.arg("unknown optional header magic 0x107");
        QByteArray many = demo;
        // The section count is the 16-bit field two bytes into the file header, 0x84 + 2 = 0x86.
        // Only its low byte is set, which gives 200 sections.
        many[0x86] = char(200);
        QTest::newRow("too many sections") << many << notWin32.arg("200 sections");
    }
    void openLoadErrors()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        const std::string path = tmpPath("broken.dpl");
        writeBytes(path, bytes);
        // The same file is opened afresh for the text, the kind and the path, so the answer must
        // not depend on an earlier attempt. packageTypeOf reports no error at all: an unreadable
        // file gives the empty set.
        QCOMPARE(openStatusText(path), loadFailure(path, reason.toStdString()));
        QCOMPARE(PackageImage::open(path).kind(), ErrorKind::Malformed);
        QCOMPARE(PackageImage::open(path).failure().file, path);
        QCOMPARE(packageTypeOf(path), PackageTypeSet(0));
    }

    // Failures that come from the system rather than from the contents. The reason is the system's
    // own error text, except for the two refusals the loader makes itself: a file that is not
    // regular and one that is too large.
    void openSystemErrors()
    {
        const std::string missing = tmpPath("missing.dpl");
        QCOMPARE(openStatusText(missing), loadFailure(missing, "No such file or directory"));
        QCOMPARE(openStatusText(m_tmp.path().toStdString()), loadFailure(m_tmp.path().toStdString(), "Is a directory"));

        // A regular file used as a folder in the path gives "Not a directory", which is a
        // different system error from that of a name that does not exist.
        QCOMPARE(openStatusText(fixture("build.sh/DemoPkg.dpl")),
                 loadFailure(fixture("build.sh/DemoPkg.dpl"), "Not a directory"));

        // A FIFO must not wait for a writer.
        const std::string fifo = tmpPath("fifo.dpl");
        QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
        QCOMPARE(openStatusText(fifo), loadFailure(fifo, "The file is not a regular file"));
        // Refusing a FIFO is a FileAccess failure, not Malformed, since nothing of its contents
        // was judged. packageTypeOf has to get past the FIFO without blocking as well, or the test
        // run would hang here.
        QCOMPARE(PackageImage::open(fifo).kind(), ErrorKind::FileAccess);
        QCOMPARE(packageTypeOf(fifo), PackageTypeSet(0));

        // Refused before anything is read (the file is sparse: no disk used).
        const std::string huge = tmpPath("huge.dpl");
        const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QVERIFY(fd >= 0);
        // One byte over the limit: 2^30 + 1 = 1073741825 bytes. Extending an empty file with
        // ftruncate leaves a hole, so the size is real for the loader while hardly any disk is
        // used.
        QCOMPARE(::ftruncate(fd, (off_t(1) << 30) + 1), 0);
        ::close(fd);
        QCOMPARE(openStatusText(huge), loadFailure(huge, "The file is too large (more than 1 GiB)"));
        QCOMPARE(packageTypeOf(huge), PackageTypeSet(0));
        QFile::remove(QString::fromStdString(huge));

        // Root can read a file of mode 0, so the open below would succeed. QSKIP leaves the
        // function at once, which is why this case stands last: the checks above have already run.
        if (geteuid() == 0)
            QSKIP("running as root: file permissions do not apply");
        const std::string locked = tmpPath("locked.dpl");
        QVERIFY(QFile::copy(QString::fromStdString(fixture("DemoPkg.dpl")), QString::fromStdString(locked)));
        QCOMPARE(::chmod(locked.c_str(), 0), 0);
        QCOMPARE(openStatusText(locked), loadFailure(locked, "Permission denied"));
    }

    // "Can't load" keeps the name as given; "Invalid package file" shows
    // the full path.
    void openRelativeName()
    {
        // The working directory belongs to the whole process. Both texts are collected first and
        // the old directory is set again before the comparisons, so that a failed comparison
        // cannot leave later tests running inside the temporary directory.
        const QString old = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_tmp.path()));
        QFile::remove("Plain.dll");
        QVERIFY(QFile::copy(QString::fromStdString(fixture("Plain.dll")), "Plain.dll"));
        const std::string missing = openStatusText("nothere.dpl");
        const std::string plain = openStatusText("./Plain.dll");
        QDir::setCurrent(old);
        QCOMPARE(missing, loadFailure("nothere.dpl", "No such file or directory"));
        // Opened as "./Plain.dll", but reported with the temporary directory in front and without
        // the "./", so the path is cleaned as well as made absolute.
        QCOMPARE(plain, "Invalid package file '" + tmpPath("Plain.dll") + "'");
    }

    // Every prefix of a real package is refused with a load failure, never a
    // crash or a read past the end.
    void openEveryTruncation()
    {
        const QByteArray demo = readAll(fixture("DemoPkg.dpl"));
        const std::string path = tmpPath("cut.dpl");
        // Runs from the empty file to one byte short of the whole. The full length is left out
        // because that file is valid and would open.
        for (qsizetype len = 0; len < demo.size(); ++len) {
            writeBytes(path, demo.left(len));
            const std::string err = openStatusText(path);
            // rfind with position 0 can only match at the start, so this is a test for a prefix.
            // The reason inside the brackets changes with the length, and only the fixed part in
            // front of it is compared.
            QVERIFY2(err.rfind("Can't load package " + path + ".\r\nThe file is not a Win32 image (", 0) == 0,
                     err.c_str());
        }
    }

    // Opening, walking the table and reading the exports are separate steps, each filling its own
    // values. The flags come with the walk, while the image base, the ordinal base and the export
    // count appear only after readExportDirectory.
    void stateAfterOpen()
    {
        PackageImage m = openPackage(fixture("DemoPkg.dpl"));
        QCOMPARE(m.exportCount(), 0u); // the view is filled by readExportDirectory only
        QCOMPARE(m.imageBase(), 0u);
        walk(m);
        m.readExportDirectory();
        QCOMPARE(m.imageBase(), 0x51F00000u);
        QCOMPARE(m.ordinalBase(), 1u);
        QCOMPARE(m.exportCount(), 14u);
        QCOMPARE(m.flags(), 0x40000006u);
        // With 14 exports the valid indexes are 0 to 13. Index 14 is the first one outside and
        // gives an empty name instead of reading past the list.
        QCOMPARE(m.exportName(14), std::string_view());

        // A moved image keeps reading the bytes it was opened with.
        PackageImage moved = std::move(m);
        QCOMPARE(moved.exportCount(), 14u);
        QVERIFY(!moved.exportName(0).empty());
        // The two ways to a name must agree after the move as well. If either still referred to
        // storage of the moved-from object, the comparison could differ or the sanitizers would
        // report the read.
        QCOMPARE(moved.exportEntry(0).name, moved.exportName(0));
    }

    // Each expected call holds the name, then 1 for a required package or 0 for a contained unit,
    // then the unit's flag byte, which is 0 for required packages. The required packages come
    // first, and the order within each list is part of the comparison.
    void readPackageInfo_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<uint>("flags");
        QTest::addColumn<std::vector<InfoCall>>("calls");
        QTest::newRow("DemoPkg") << "DemoPkg.dpl" << 0x40000006u
                                 << std::vector<InfoCall>{{"vcl30", 1, 0},
                                                          {"DemoPkg", 0, 0x01},
                                                          {"SysInit", 0, 0x00},
                                                          {"DemoEdit", 0, 0x00},
                                                          {"DemoReg", 0, 0x04}};
        QTest::newRow("no required packages")
            << "OrdBase.dpl" << 0xC0000000u << std::vector<InfoCall>{{"OrdBase", 0, 0x01}, {"SysInit", 0, 0}};
        // Names are bytes, in the order of the table.
        QTest::newRow("8-bit names") << "Umlaut.dpl" << 0x40000004u
                                     << std::vector<InfoCall>{{"vcl30", 1, 0},
                                                              {"vclx30", 1, 0},
                                                              {"Umlaut", 0, 0x01},
                                                              {"SysInit", 0, 0},
                                                              {"Gr\xF6\xDF"
                                                               "e",
                                                               0, 0}};
        // Five units promised, the third cut before its NUL: the two whole
        // ones are reported.
        QTest::newRow("truncated") << "Truncated.dpl" << 0x40000004u
                                   << std::vector<InfoCall>{{"vcl30", 1, 0}, {"Trunc", 0, 0x01}, {"SysInit", 0, 0}};
    }
    void readPackageInfo()
    {
        QFETCH(QString, file);
        QFETCH(uint, flags);
        QFETCH(std::vector<InfoCall>, calls);
        PackageImage m = openPackage(fixture(file.toUtf8().constData()));
        // The walk has to come before the flags are compared, since it is the walk that sets them.
        QCOMPARE(walk(m), calls);
        QCOMPARE(m.flags(), flags);
    }

    void readPackageInfoMissing()
    {
        PackageImage m = openPackage(fixture("NoInfo.dpl"));
        int calls = 0;
        // The callback only counts, to show that a failed read reports nothing at all, not even
        // part of a list. The flags stay 0, and the message names the file without its folder,
        // unlike the messages of open.
        const Status read = m.readPackageInfo([&](std::string_view, int, uint8_t) { ++calls; });
        QCOMPARE(statusText(read), std::string("Cannot access package information for package 'NoInfo.dpl'"));
        QCOMPARE(read.kind(), ErrorKind::NotAPackage);
        QCOMPARE(calls, 0);
        QCOMPARE(m.flags(), 0u);
    }

    // The table walk on its own, including tables a linker would never
    // write.
    void parseTable_data()
    {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QStringList>("required");
        QTest::addColumn<QStringList>("contains");
        QTest::addColumn<bool>("truncated");
        // The explicit length matters: the tables contain NUL bytes, and a QByteArray made from a
        // plain pointer would stop at the first one.
        auto bytes = [](const std::vector<uint8_t>& v) {
            return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
        };
        // Copies the bytes as they lie in memory, which is the little-endian order of the table
        // only on a little-endian host.
        auto le32 = [](int32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
        const QByteArray flags = le32(0x40000000);
        // The first four bytes are the flags, and a table too short for them is not readable. With
        // the flags present the table is readable, and whatever is cut off later only sets the
        // truncated mark.
        QTest::newRow("three bytes") << QByteArray("\x06\x00\x00", 3) << false << QStringList() << QStringList()
                                     << false;
        QTest::newRow("flags only") << flags << true << QStringList() << QStringList() << true;
        QTest::newRow("no contains count") << flags + le32(0) << true << QStringList() << QStringList() << true;
        QTest::newRow("empty lists") << flags + le32(0) + le32(0) << true << QStringList() << QStringList() << false;
        // Counts are signed. A negative one stands for an empty list and does not mark the table
        // as truncated, so the walk goes on to the next count. Read as unsigned, -5 would be
        // 4294967291 entries.
        QTest::newRow("negative counts") << flags + le32(-5) + le32(-1) << true << QStringList() << QStringList()
                                         << false;
        // A required entry is one hash byte, the name and a NUL: 1 + 5 + 1 = 7 bytes for vcl30.
        // The count promises 1000 entries, so the walk must stop at the end of the data and must
        // not reserve or loop by the count.
        QTest::newRow("requires count past the end") << flags + le32(1000) +
                                                            QByteArray("\x01"
                                                                       "vcl30\0",
                                                                       7)
                                                     << true << QStringList{"vcl30"} << QStringList() << true;
        // Eight bytes: one whole entry of seven and the hash byte of a second. An entry without
        // its name is dropped, not reported with an empty name.
        QTest::newRow("hash byte without name") << flags + le32(2) +
                                                       QByteArray("\x01"
                                                                  "vcl30\0\x02",
                                                                  8)
                                                << true << QStringList{"vcl30"} << QStringList() << true;
        // A contained unit has a flag byte before the hash byte, so Main takes 2 + 4 + 1 = 7
        // bytes. The last two of the nine bytes begin a second unit that has no name and is
        // dropped.
        QTest::newRow("contains count past the end")
            << flags + le32(0) + le32(0x7FFFFFFF) + QByteArray("\x01\x02Main\0\x00\x03", 9) << true << QStringList()
            << QStringList{"Main"} << true;
        const std::string longName(300, 'L');
        // The 300-character name is reported with its first 256 characters, but the walk still
        // steps over all 300 and the NUL. If it went on after the 256th character, the remaining
        // 44 would be taken for the next unit and "Next" would not be found. Shortening a name is
        // not truncation of the table.
        QTest::newRow("name over 256 bytes") << bytes(packageInfoBytes({0, {}, {{longName, 0}, {"Next", 0}}})) << true
                                             << QStringList() << QStringList{QString(256, 'L'), "Next"} << false;
    }
    void parseTable()
    {
        QFETCH(QByteArray, table);
        QFETCH(bool, readable);
        QFETCH(QStringList, required);
        QFETCH(QStringList, contains);
        QFETCH(bool, truncated);
        // A copy of exactly the table's size, so that any read past its end
        // is caught by the sanitizers.
        std::vector<uint8_t> data(table.begin(), table.end());
        const auto t = parsePackageInfo(ByteView(data.data(), data.size()));
        QCOMPARE(t.ok(), readable);
        // A failed result holds no table, so the lists below may only be read when parsing
        // succeeded.
        if (!readable)
            return;
        QStringList req, con;
        // Latin-1 maps each byte to one character, so the comparison stays byte for byte even for
        // names that are not valid UTF-8.
        for (std::string_view n : t->required)
            req << QString::fromLatin1(n.data(), qsizetype(n.size()));
        for (const PackageUnitEntry& u : t->contains)
            con << QString::fromLatin1(u.name.data(), qsizetype(u.name.size()));
        QCOMPARE(req, required);
        QCOMPARE(con, contains);
        QCOMPARE(t->truncated, truncated);
    }

    // Bits 0 to 4 of the byte map to the same members of the set, and bit 2 adds member 5 as well:
    // 0x06 has bits 1 and 2 and gives 2 + 4 + 32 = 38. Bits 5 to 7 of the byte are dropped, so
    // 0xE0 gives 0 and cannot set member 5 directly.
    void unitFlagSets_data()
    {
        QTest::addColumn<int>("unitFlags");
        QTest::addColumn<int>("set");
        QTest::newRow("0x04") << 0x04 << ((1 << 2) | (1 << 5));
        QTest::newRow("0x08") << 0x08 << (1 << 3);
        QTest::newRow("0x06") << 0x06 << ((1 << 1) | (1 << 2) | (1 << 5));
        QTest::newRow("0x1C") << 0x1C << ((1 << 2) | (1 << 3) | (1 << 4) | (1 << 5));
        QTest::newRow("0x01") << 0x01 << 1;
        QTest::newRow("0xE0") << 0xE0 << 0;
        QTest::newRow("0x00") << 0x00 << 0;
    }
    void unitFlagSets()
    {
        QFETCH(int, unitFlags);
        QFETCH(int, set);
        QCOMPARE(int(unitFlagSetFromByte(uint8_t(unitFlags))), set);
    }

    // The numbers are the set as a bit mask. 151 is 128 + 16 + 4 + 2 + 1, 212 is 128 + 64 + 16 +
    // 4, and 56 is 32 + 16 + 8.
    void packageType_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("type");
        QTest::newRow("0x40000006") << "DemoPkg.dpl" << 151;
        QTest::newRow("0xC0000000") << "OrdBase.dpl" << 212;
        // The type comes from the table alone: this program gets one although PackageImage::open
        // refuses it. The rows below show that no table, no image and no file all give the same 0,
        // so a caller cannot tell them apart by this value.
        QTest::newRow("0x00000001 in a program") << "DemoApp.exe" << 56;
        QTest::newRow("no table") << "Plain.dll" << 0;
        QTest::newRow("package without table") << "NoInfo.dpl" << 0;
        QTest::newRow("text file") << "build.sh" << 0;
        QTest::newRow("missing file") << "none.dpl" << 0;
        QTest::newRow("folder") << "src" << 0;
    }
    void packageType()
    {
        QFETCH(QString, file);
        QFETCH(int, type);
        QCOMPARE(int(packageTypeOf(fixture(file.toUtf8().constData()))), type);
    }

    void description_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("exact"); // the resource's text; null: none
        QTest::newRow("package") << "DemoPkg.dpl" << QByteArray("Demo Components") << "Demo Components";
        QTest::newRow("none") << "OrdBase.dpl" << QByteArray() << QString();
        // Windows-1252 bytes; the Greek capital omega has none and becomes "?".
        QTest::newRow("non-ASCII") << "Umlaut.dpl"
                                   << QByteArray("Pr\xFC"
                                                 "fkomponenten f\xFC"
                                                 "r Gr\xF6\xDF"
                                                 "en \x96 5 \x80 ?")
                                   << QStringLiteral("Prüfkomponenten für Größen – 5 € Ω");
        // Each character without a Windows-1252 byte becomes its own "?", so the five Cyrillic
        // letters give five. The dash does have a byte, 0x96, and is kept.
        QTest::newRow("outside Windows-1252") << "DemoUi290.bpl" << QByteArray("Demo UI Controls \x96 ????? ?")
                                              << QStringLiteral("Demo UI Controls – Пульт Ω");
        // Seven bytes without NUL: three characters and half of a fourth.
        QTest::newRow("odd length, no NUL") << "Truncated.dpl" << QByteArray("Odd") << "Odd";
        // LangPkg.ENU beside the package wins (C.UTF-8 gives "ENU").
        QTest::newRow("language file") << "LangPkg.dpl" << QByteArray("English description") << "English description";
        // No DESCRIPTION resource: the 8-bit text of the description entry.
        QTest::newRow("directory text") << "MD3PACK.DPL" << QByteArray("Md3 Components") << QString();
    }
    void description()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, text);
        QFETCH(QString, exact);
        PackageImage m = openPackage(fixture(file.toUtf8().constData()));
        QCOMPARE(QByteArray::fromStdString(m.description()), text);
        // description gives just the 8-bit text, while readDescription also keeps the exact text
        // as UTF-8. Both have to agree on the 8-bit form.
        const PackageImage::Description both = m.readDescription();
        QCOMPARE(QByteArray::fromStdString(both.ansi), text);
        // A null QString in the row means that no resource text exists, which is not the same as
        // an empty one. Text from the directory entry leaves utf8 unset, since its character set
        // is not known to the file.
        QCOMPARE(both.utf8.has_value(), !exact.isNull());
        QCOMPARE(QString::fromStdString(both.utf8.value_or(std::string())), exact.isNull() ? QString("") : exact);
    }

    void descriptionLanguageFile()
    {
        // The file names below only work if the language is ENU. Checking it first makes a wrong
        // locale show up here and not as a puzzling description further down.
        QCOMPARE(languageAbbreviation(), std::string("ENU"));
        const QString dir = m_tmp.path() + "/lang";
        QVERIFY(QDir().mkpath(dir));
        const QString pkg = dir + "/LangPkg.dpl";
        QVERIFY(QFile::copy(QString::fromStdString(fixture("LangPkg.dpl")), pkg));
        // Only a German language file: the package's own text.
        QVERIFY(QFile::copy(QString::fromStdString(fixture("LangPkg.DEU")), dir + "/LangPkg.DEU"));
        // The package stays open while files beside it are added and replaced. Each call of
        // description gives the answer for the files present at that moment, so the language file
        // must not be remembered from the first call.
        PackageImage m = openPackage(pkg.toStdString());
        QCOMPARE(m.description(), std::string("Neutral description"));
        // A language file that is no image is passed over.
        writeBytes((dir + "/LangPkg.ENU").toStdString(), "not an image");
        QCOMPARE(m.description(), std::string("Neutral description"));
        // A language file without DESCRIPTION gives none, as it is read first.
        QFile::remove(dir + "/LangPkg.ENU");
        QVERIFY(QFile::copy(QString::fromStdString(fixture("NoExports.dll")), dir + "/LangPkg.ENU"));
        QCOMPARE(m.description(), std::string());
    }

    // The resource is UTF-16 with two bytes per character and need not end in a NUL. The text
    // stops at the first NUL unit or at the last whole unit, so a single byte gives no text.
    void descriptionShapes_data()
    {
        QTest::addColumn<QByteArray>("resource");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("only a NUL") << QByteArray("\0\0", 2) << QByteArray();
        QTest::newRow("empty resource") << QByteArray() << QByteArray();
        QTest::newRow("even length, no NUL") << QByteArray("A\0B\0", 4) << QByteArray("AB");
        QTest::newRow("stops at the first NUL") << QByteArray("A\0\0\0B\0\0\0", 8) << QByteArray("A");
        QTest::newRow("one byte") << QByteArray("A", 1) << QByteArray();
    }
    void descriptionShapes()
    {
        QFETCH(QByteArray, resource);
        QFETCH(QByteArray, text);
        const std::string path = tmpPath("Shapes.dpl");
        // The builder stores the bytes as they are, without adding a NUL or rounding the length,
        // which the odd and unterminated rows need.
        PeBuilder()
            .packageExports()
            .addResource(RT_RCDATA, "DESCRIPTION", std::vector<uint8_t>(resource.begin(), resource.end()))
            .build()
            .writeTo(path);
        PackageImage m = openPackage(path);
        QCOMPARE(QByteArray::fromStdString(m.description()), text);
    }

    // Without a DESCRIPTION resource the text at the description directory
    // entry: bounded by the entry's size (which counts the NUL) and by the
    // data of its section; damaged entries give no text.
    void descriptionDirectory_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("resource");
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<QByteArray>("text");
        const Damage none = [](PeFile&) {};
        // A data directory entry is eight bytes, with the RVA at 0 and the size at 4, and this is
        // entry 7. The inner lambda copies both arguments because it runs long after this call has
        // returned.
        auto entry = [](uint32_t field, uint32_t value) {
            return Damage([=](PeFile& f) { f.put32(f.layout.dataDirectories + 7 * 8 + field, value); });
        };
        QTest::newRow("directory only") << QByteArray("Old linker text\0", 16) << QString() << none
                                        << QByteArray("Old linker text");
        // The "f" is written as \x66 because a plain f after \xFC would be taken as a further hex
        // digit.
        QTest::newRow("8-bit bytes kept")
            << QByteArray("Pr\xFC\x66\0", 5) << QString() << none << QByteArray("Pr\xFC\x66");
        QTest::newRow("resource first") << QByteArray("Old\0", 4) << QStringLiteral("From the resource") << none
                                        << QByteArray("From the resource");
        // An empty but non-null string still adds a resource, and that resource wins with its
        // empty text. Falling back to the directory whenever the text is empty would wrongly give
        // "Old".
        QTest::newRow("empty resource still first")
            << QByteArray("Old\0", 4) << QStringLiteral("") << none << QByteArray();
        QTest::newRow("NUL before the size") << QByteArray("Ab\0\0\0\0", 6) << QString() << none << QByteArray("Ab");
        // Without a NUL inside the size there is no text at all, not a shortened one. The same
        // holds for the next row, where a size of 3 ends within "Abcdef".
        QTest::newRow("no NUL within the size") << QByteArray("Abc", 3) << QString() << none << QByteArray();
        QTest::newRow("size stops before the NUL")
            << QByteArray("Abcdef\0", 7) << QString() << entry(4, 3) << QByteArray();
        QTest::newRow("size 0") << QByteArray("Abc\0", 4) << QString() << entry(4, 0) << QByteArray();
        QTest::newRow("RVA outside the image")
            << QByteArray("Abc\0", 4) << QString() << entry(0, 0x7FFFFFF0) << QByteArray();
        // The section ends right after the text: a huge size finds no NUL
        // and reads nothing beyond the section.
        QTest::newRow("section ends before the NUL") << QByteArray("Abc", 3) << QString() << Damage([](PeFile& f) {
            const PeLayout::Section& text = f.layout.sections.front();
            // The virtual size is set to end three bytes after the start of the text: with the
            // text 0x100 bytes into the section it becomes 0x103. The entry's size is then the
            // largest 32-bit value, so an end computed in 32 bits would wrap round to just below
            // the start.
            f.put32(text.header + SectionField::VirtualSize, uint32_t(f.layout.directoryData[7] - text.fileOffset + 3));
            f.put32(f.layout.dataDirectories + 7 * 8 + 4, 0xFFFFFFFF);
        }) << QByteArray();
    }
    void descriptionDirectory()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, resource);
        QFETCH(Damage, damage);
        QFETCH(QByteArray, text);
        PeBuilder b;
        b.packageExports().packageInfo({0x40000002, {"vcl30"}, {{"Old", 0x01}}});
        b.directoryData(7, std::vector<uint8_t>(stored.begin(), stored.end()));
        // isNull, not isEmpty, decides here, so that the row with an empty resource really gets
        // one.
        if (!resource.isNull())
            b.description(resource.toStdU16String());
        PeFile f = b.build();
        damage(f);
        const std::string path = tmpPath("Old.dpl");
        f.writeTo(path);
        PackageImage m = openPackage(path);
        QCOMPARE(QByteArray::fromStdString(m.description()), text);
    }

    // Damaged resource trees: the table and the description are not found,
    // and nothing hangs or reads outside the file.
    void resourceDamage_data()
    {
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<bool>("infoFound");
        QTest::addColumn<QByteArray>("description");
        // Finds the file offsets the builder noted for a resource, so a row can damage one field
        // without fixed numbers. It returns a reference into the layout of the given file and must
        // be called with the file that is being changed.
        auto res = [](PeFile& f, const char* name) -> const PeLayout::Resource& {
            for (const PeLayout::Resource& r : f.layout.resources)
                if (r.name == name)
                    return r;
            qFatal("no resource %s", name);
        };
        QTest::newRow("sound") << Damage([](PeFile&) {}) << true << QByteArray("Damaged on purpose");
        // The upper bit of an entry's second field marks a subdirectory and the rest is its offset
        // in the resource data, so 0x80000000 names the root itself. Both resources hang under
        // this one type entry, so the description is lost together with the table.
        QTest::newRow("type points back at the root")
            << Damage([=](PeFile& f) { f.put32(res(f, "PACKAGEINFO").typeEntry + 4, 0x80000000); }) << false
            << QByteArray();
        // A directory header is 16 bytes and its entries follow, so 16 before the first name entry
        // is the start of the type directory. The tree has a fixed depth of type, name and
        // language, which is what ends the walk in such a loop. DESCRIPTION has its own entry and
        // is still found.
        QTest::newRow("name points back at its type directory") << Damage([=](PeFile& f) {
            const PeLayout::Resource& r = res(f, "PACKAGEINFO");
            f.put32(r.nameEntry + 4, 0x80000000 | f.layout.resourceOffset(r.nameEntry - 16)); // first name of its type
        }) << false << QByteArray("Damaged on purpose");
        QTest::newRow("language entry is a directory (too deep)") << Damage([=](PeFile& f) {
            const PeLayout::Resource& r = res(f, "DESCRIPTION");
            f.put32(r.langEntry + 4, 0x80000000);
        }) << true << QByteArray();
        // With the upper bit clear the value is the offset of a data entry, here far outside the
        // resource data.
        QTest::newRow("data entry outside the section")
            << Damage([=](PeFile& f) { f.put32(res(f, "PACKAGEINFO").langEntry + 4, 0x7FFFFF00); }) << false
            << QByteArray("Damaged on purpose");
        // A data entry starts with the RVA of the data, followed by its size. This row damages the
        // first and the next row the second; a size of 0x10000 is refused as a whole and not cut
        // down to what is there.
        QTest::newRow("data outside the file")
            << Damage([=](PeFile& f) { f.put32(res(f, "DESCRIPTION").dataEntry, 0x7FFF0000); }) << true << QByteArray();
        QTest::newRow("data size past the section")
            << Damage([=](PeFile& f) { f.put32(res(f, "DESCRIPTION").dataEntry + 4, 0x10000); }) << true
            << QByteArray();
        // In the name field the upper bit means a string instead of a number, so this asks for a
        // name at offset 0x7FFFFFFF. The entry matches nothing, and the search goes on to the
        // other names.
        QTest::newRow("name string outside")
            << Damage([=](PeFile& f) { f.put32(res(f, "PACKAGEINFO").nameEntry, 0xFFFFFFFF); }) << false
            << QByteArray("Damaged on purpose");
        QTest::newRow("name length past the end") << Damage([=](PeFile& f) {
            const PeLayout::Resource& r = res(f, "DESCRIPTION");
            // The offset of the name without its marker bit. The string there starts with a 16-bit
            // length in characters, and 0xFFFF of them would need 131070 bytes.
            const uint32_t nameOff = f.get32(r.nameEntry) & 0x7FFFFFFF;
            f.put16(f.layout.resourceDirectory + nameOff, 0xFFFF);
        }) << true << QByteArray();
        // Byte 14 of a directory header is the count of entries with numeric ids. 65535 entries of
        // 8 bytes need 524280 bytes, and the whole directory is refused, even though its real
        // entries are intact.
        QTest::newRow("entry counts past the end")
            << Damage([](PeFile& f) { f.put16(f.layout.resourceDirectory + 14, 0xFFFF); }) << false << QByteArray();
        // Entry 2 of the data directories is the resource directory. This row gives it an RVA that
        // no section holds, and the next one the value 0, which means there is none. Both end in
        // the same way for the caller.
        QTest::newRow("directory outside the file")
            << Damage([](PeFile& f) { f.put32(f.layout.dataDirectories + 2 * 8, 0x00F00000); }) << false
            << QByteArray();
        QTest::newRow("no resource directory")
            << Damage([](PeFile& f) { f.put32(f.layout.dataDirectories + 2 * 8, 0); }) << false << QByteArray();
    }
    void resourceDamage()
    {
        QFETCH(Damage, damage);
        QFETCH(bool, infoFound);
        QFETCH(QByteArray, description);
        PeFile f = healthyPackage().build();
        damage(f);
        const std::string path = tmpPath("Damaged.dpl");
        f.writeTo(path);
        PackageImage m = openPackage(path);
        // Damage to the resources does not stop the package from opening; it only shows when the
        // table is read. The error is the one that readPackageInfoMissing gets for a package with
        // no table.
        const std::string err = walkStatus(m);
        if (infoFound) {
            QCOMPARE(err, std::string("(no error)"));
            QCOMPARE(m.flags(), 0x40000002u);
        } else {
            QCOMPARE(err, std::string("Cannot access package information for package 'Damaged.dpl'"));
        }
        QCOMPARE(QByteArray::fromStdString(m.description()), description);
        // packageTypeOf reads the file again by itself and must agree with the walk: 149 for the
        // flags 0x40000002, or 0 when the table cannot be reached.
        QCOMPARE(int(packageTypeOf(path)), infoFound ? 1 + 4 + 16 + 128 : 0);
    }

    // Resource names are compared ignoring case; the first language wins.
    void resourceLookup()
    {
        const std::string path = tmpPath("Lookup.dpl");
        // The language 0x0409 is added before 0x0407 and its flags are the expected ones, so the
        // lower language number does not win. The last resource has the right name under another
        // type and must not be taken for the description.
        PeBuilder()
            .packageExports()
            .addResource(RT_RCDATA, "packageInfo", packageInfoBytes({0x40000001, {}, {}}), 0x0409)
            .addResource(RT_RCDATA, "packageInfo", packageInfoBytes({0x40000004, {}, {}}), 0x0407)
            .addResource(6, "DESCRIPTION", descriptionBytes(u"a string table, not RCDATA"))
            .build()
            .writeTo(path);
        PackageImage m = openPackage(path);
        walk(m);
        QCOMPARE(m.flags(), 0x40000001u);
        QCOMPARE(m.description(), std::string());
    }

    // The optional header of PE32+ has a wider image base and its data directories begin later, so
    // reading exports, table and description together shows that the offsets are taken from the
    // right layout.
    void pe32Plus()
    {
        const std::string path = tmpPath("Wide.dpl");
        PeBuilder()
            .pe32Plus()
            .imageBase(0x10000000)
            .addExport("Wide.Routine@qqrv", 5, 0x1234)
            .packageExports()
            .packageInfo({0x40000004, {"rtl"}, {{"Wide", 0x01}}})
            .description(u"64-bit")
            .build()
            .writeTo(path);
        PackageImage m = openPackage(path);
        QVERIFY(m.image().isPe32Plus());
        QCOMPARE(walk(m), (std::vector<InfoCall>{{"rtl", 1, 0}, {"Wide", 0, 1}}));
        QCOMPARE(m.description(), std::string("64-bit"));
        m.readExportDirectory();
        QCOMPARE(m.imageBase(), 0x10000000u);
        QCOMPARE(m.ordinalBase(), 5u);
        QCOMPARE(m.exportCount(), 3u);
        // The routine is added first but stands last in the view, behind the two exports that
        // packageExports adds, so the index follows neither the order of adding nor the distance
        // from the ordinal base.
        QCOMPARE(m.exportEntry(2).name, std::string_view("Wide.Routine@qqrv"));
        QCOMPARE(m.exportEntry(2).address, 0x1234u);
        QCOMPARE(int(packageTypeOf(path)), 2 + 4 + 16 + 128);
    }

    // Inputs that once made the reader fail (kept from fuzzing): each gives
    // its facts or one clear message.
    void regressions_data()
    {
        QTest::addColumn<QString>("file");
        // Every file in the folder becomes a row named after it, so a new input is tested just by
        // being put there. Sorting by name keeps the order of rows the same on each machine.
        const QDir dir(QString(QUILLON_FIXTURES_DIR) + "/regress/fuzz_package");
        for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
            QTest::newRow(name.toUtf8().constData()) << dir.filePath(name);
    }
    void regressions()
    {
        // An empty folder gives no rows, and then there is no data tag and nothing for QFETCH to
        // fetch.
        if (!QTest::currentDataTag())
            QSKIP("no regression inputs in tests/fixtures/regress/fuzz_package");
        QFETCH(QString, file);
        const std::string path = file.toStdString();
        // The image reader straight on a copy of exactly the file's size, so
        // that the sanitizers see any read past its end.
        const QByteArray bytes = readAll(path);
        std::vector<uint8_t> copy(bytes.begin(), bytes.end());
        // The results are thrown away on purpose: this part passes by returning without a crash, a
        // hang or a sanitizer report. It works on the raw image because open may refuse the file
        // before these readers are reached.
        if (const auto image = PeImage::parse(ByteView(copy.data(), copy.size()))) {
            if (const auto info = image->findResource(PeImage::RT_RCDATA, "PACKAGEINFO"))
                parsePackageInfo(*info);
            image->findResource(PeImage::RT_RCDATA, "DESCRIPTION");
            image->exportDirectory();
        }
        packageTypeOf(path);
        Result<PackageImage> opened = PackageImage::open(path);
        // A refusal is a valid outcome, but only with one of the two known messages. Any other
        // text, such as an error that lacks the file name, fails the row.
        if (!opened) {
            const std::string err = failureText(opened.failure(), "\r\n");
            QVERIFY2(err.rfind("Can't load package " + path + ".\r\n", 0) == 0 ||
                         err == "Invalid package file '" + path + "'",
                     err.c_str());
            return;
        }
        PackageImage& m = *opened;
        // An image that opened may still have a damaged table, description or export list. Each is
        // read to its end, the exports after readExportDirectory has set their count, since the
        // loop would otherwise run zero times.
        walkStatus(m);
        m.description();
        m.readExportDirectory();
        for (uint32_t i = 0; i < m.exportCount(); ++i)
            m.exportEntry(i);
    }
};

// None of the tests needs a window system, so the main function made here creates only a
// QCoreApplication. The moc output is included below because a class with Q_OBJECT is declared in
// this source file and not in a header.
QTEST_GUILESS_MAIN(TestPackageModule)
#include "tst_packagemodule.moc"
