// The package type probe reads only the ranges it needs from the file: the
// positioned reads it is built on, and its answers against the reader that
// works on the whole file in memory, on every fixture and on every cut of a
// sound package.

#include "package/PackageInfo.h"
#include "platform/PeImage.h"
#include "platform/PositionedFile.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillon;

namespace {

using test::readAll;
using test::writeAll;

// The type from the bytes in memory, the way the package reader finds it.
PackageTypeSet typeInMemory(const QByteArray& bytes)
{
    const auto image = PeImage::parse(ByteView(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size()));
    if (!image)
        return 0;
    const auto res = image->findResource(PeImage::RT_RCDATA, "PACKAGEINFO");
    if (!res || !res->read<uint32_t>(0))
        return 0;
    return packageTypeFromFlags(*res->read<uint32_t>(0));
}

} // namespace

class TestPackageProbe : public QObject {
    Q_OBJECT
private slots:
    void positionedReads();
    void positionedFileShortenedAfterOpening();
    void positionedOpenErrors();
    void sameTypeAsInMemory_data();
    void sameTypeAsInMemory();
    void sameTypeOnEveryCut();

private:
    QTemporaryDir m_tmp;
};

void TestPackageProbe::positionedReads()
{
    QByteArray bytes(3 * 4096 + 100, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + i / 256);
    const QString path = m_tmp.filePath("ranges.bin");
    writeAll(path, bytes);
    auto file = PositionedFile::open(path.toStdString(), 1 << 20);
    QVERIFY(file);
    const PositionedFile& f = **file;
    QCOMPARE(f.size(), uint64_t(bytes.size()));
    auto same = [&](uint64_t off, uint64_t len) {
        const auto v = f.bytes(off, len);
        return v && v->size() == len && (len == 0 || std::memcmp(v->data(), bytes.constData() + off, len) == 0);
    };
    // Inside one block, across a block already read, reaching the end
    // exactly, and larger than a block.
    QVERIFY(same(10, 20));
    QVERIFY(same(4000, 200));
    QVERIFY(same(20, 4090));
    QVERIFY(same(uint64_t(bytes.size()) - 1, 1));
    QVERIFY(same(0, uint64_t(bytes.size())));
    QVERIFY(same(uint64_t(bytes.size()), 0));
    // Outside, past the end by one, and with an offset that overflows.
    QVERIFY(!f.bytes(uint64_t(bytes.size()), 1));
    QVERIFY(!f.bytes(uint64_t(bytes.size()) - 4, 5));
    QVERIFY(!f.bytes(UINT64_MAX - 1, 4));
    QVERIFY(!f.bytes(4, UINT64_MAX));
    // Views read earlier stay valid after later reads.
    const auto first = f.bytes(5000, 8);
    QVERIFY(first);
    for (int i = 0; i < 20; ++i)
        QVERIFY(same(uint64_t(i) * 600, 50));
    QVERIFY(std::memcmp(first->data(), bytes.constData() + 5000, 8) == 0);
}

void TestPackageProbe::positionedFileShortenedAfterOpening()
{
    const QString path = m_tmp.filePath("shrinks.bin");
    writeAll(path, QByteArray(10000, 'x'));
    auto file = PositionedFile::open(path.toStdString(), 1 << 20);
    QVERIFY(file);
    QVERIFY((*file)->bytes(0, 10));
    QCOMPARE(::truncate(path.toLocal8Bit().constData(), 6000), 0);
    // The size stays the one at opening; what is gone reads as outside.
    QCOMPARE((*file)->size(), uint64_t(10000));
    QVERIFY(!(*file)->bytes(7000, 10));
    QVERIFY(!(*file)->bytes(5990, 20));
    QVERIFY((*file)->bytes(5000, 1000));
}

void TestPackageProbe::positionedOpenErrors()
{
    QCOMPARE(PositionedFile::open(m_tmp.filePath("missing").toStdString(), 100).error(),
             std::string("No such file or directory"));
    QCOMPARE(PositionedFile::open(m_tmp.path().toStdString(), 100).error(), std::string("Is a directory"));
    const std::string fifo = m_tmp.filePath("fifo").toStdString();
    QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
    QCOMPARE(PositionedFile::open(fifo, 100).error(), std::string("The file is not a regular file"));
    const QString big = m_tmp.filePath("big.bin");
    writeAll(big, QByteArray(101, 'x'));
    QCOMPARE(PositionedFile::open(big.toStdString(), 100).error(), std::string("The file is too large"));
    QVERIFY(PositionedFile::open(big.toStdString(), 101));
}

void TestPackageProbe::sameTypeAsInMemory_data()
{
    QTest::addColumn<QString>("file");
    const QDir dir(QUILLON_FIXTURES_DIR);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
        QTest::newRow(name.toUtf8().constData()) << dir.filePath(name);
}

void TestPackageProbe::sameTypeAsInMemory()
{
    QFETCH(QString, file);
    QCOMPARE(int(packageTypeOf(file.toStdString())), int(typeInMemory(readAll(file))));
}

// Every length of a sound package, cut short: the probe agrees with the
// reader in memory on each, whichever header, table or resource the cut hits.
void TestPackageProbe::sameTypeOnEveryCut()
{
    const QByteArray whole = readAll(QString(QUILLON_FIXTURES_DIR) + "/DemoPkg.dpl");
    QVERIFY(whole.size() > 1024);
    QVERIFY(typeInMemory(whole) != 0);
    const QString path = m_tmp.filePath("cut.dpl");
    for (qsizetype len = 0; len <= whole.size(); len += (len < 2048 ? 1 : 61)) {
        const QByteArray cut = whole.left(len);
        writeAll(path, cut);
        const int expected = typeInMemory(cut);
        QCOMPARE(int(packageTypeOf(path.toStdString())), expected);
    }
    writeAll(path, whole);
    QCOMPARE(int(packageTypeOf(path.toStdString())), int(typeInMemory(whole)));
}

QTEST_GUILESS_MAIN(TestPackageProbe)
#include "tst_packageprobe.moc"
