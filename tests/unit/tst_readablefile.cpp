// The one whole-file read: what it gives for each kind of file, its size
// limit (at opening and while reading), and that a FIFO never blocks it.

#include "platform/ReadableFile.h"

#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillon;

namespace {

// Creates one file system object per case, opens it through ReadableFile and reads it from the
// descriptor, comparing either the bytes or the kind of refusal and its errno. A refusal may come
// from the opening or from the later read, and both are held to the same expected values. A second
// test changes the file between the check and the read.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

class TestReadableFile : public QObject {
    Q_OBJECT
private slots:
    void readsOrRefuses_data();
    void readsOrRefuses();
    void readsToTheEndOfAGrownFile();

private:
    QTemporaryDir m_tmp;
};

void TestReadableFile::readsOrRefuses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<quint64>("limit");
    QTest::addColumn<int>("problem"); // -1: read
    QTest::addColumn<int>("errorNumber");

    // The length is given because the text holds a zero byte: 4 bytes up to \x01 and 11 after it
    // make 15. Without it the array would end after "MZ".
    const QByteArray some("MZ\x00\x01 some bytes", 15);
    QTest::newRow("regular") << "file" << some << quint64(100) << -1 << 0;
    QTest::newRow("empty") << "file" << QByteArray() << quint64(100) << -1 << 0;
    QTest::newRow("exactly the limit") << "file" << some << quint64(some.size()) << -1 << 0;
    // The limit is inclusive: 15 bytes pass with a limit of 15 and are refused with 14.
    QTest::newRow("one byte over") << "file" << some << quint64(some.size() - 1) << int(ReadProblem::TooLarge) << 0;
    QTest::newRow("folder") << "folder" << QByteArray() << quint64(100) << int(ReadProblem::Folder) << EISDIR;
    QTest::newRow("fifo") << "fifo" << QByteArray() << quint64(100) << int(ReadProblem::NotRegular) << 0;
    QTest::newRow("device") << "device" << QByteArray() << quint64(100) << int(ReadProblem::NotRegular) << 0;
    QTest::newRow("missing") << "missing" << QByteArray() << quint64(100) << int(ReadProblem::System) << ENOENT;
}

void TestReadableFile::readsOrRefuses()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(quint64, limit);
    QFETCH(int, problem);
    QFETCH(int, errorNumber);

    // The row name is the file name, so rows sharing the folder do not meet each other's files.
    // The "missing" row creates nothing.
    QString path = m_tmp.filePath(QString::fromLatin1(QTest::currentDataTag()));
    if (kind == "file")
        writeBytes(path, bytes);
    else if (kind == "folder")
        QVERIFY(QDir().mkpath(path));
    else if (kind == "fifo")
        QCOMPARE(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
    else if (kind == "device")
        path = "/dev/null";

    ReadProblem opening;
    // Nothing has the FIFO open for writing, so a plain blocking open for reading would hang here.
    auto file = ReadableFile::open(path.toStdString(), opening);
    if (!file) {
        QCOMPARE(int(opening.kind), problem);
        QCOMPARE(opening.errorNumber, errorNumber);
        return;
    }
    // Old content shows that a read replaces the string and does not append, which matters most
    // for the empty file.
    std::string out = "left over";
    struct stat facts {};
    const auto refused = ReadableFile::readAll(file->fd(), limit, out, &facts);
    if (problem < 0) {
        QVERIFY(!refused);
        QCOMPARE(QByteArray::fromStdString(out), bytes);
        QCOMPARE(qint64(facts.st_size), qint64(bytes.size()));
    } else {
        QVERIFY(refused);
        QCOMPARE(int(refused->kind), problem);
        QCOMPARE(refused->errorNumber, errorNumber);
    }
}

// A file that changes after it was opened (and checked) is read as it is at
// the read, to its end: a registry writer opens and locks the hive first and
// reads it afterwards.
void TestReadableFile::readsToTheEndOfAGrownFile()
{
    const QString path = m_tmp.filePath("grown");
    writeBytes(path, "abc");
    ReadProblem opening;
    auto file = ReadableFile::open(path.toStdString(), opening);
    QVERIFY(file);
    struct stat facts {};
    QVERIFY(!ReadableFile::check(file->fd(), 100, facts));
    // Opening for writing truncates the same file in place, so the descriptor opened earlier sees
    // the new content.
    writeBytes(path, QByteArray(50, 'x'));
    std::string out;
    // The size found by the check was 3; a read that stopped there would give "xxx" and not all 50
    // bytes.
    QVERIFY(!ReadableFile::readAll(file->fd(), 100, out));
    QCOMPARE(out, std::string(50, 'x'));
}

QTEST_GUILESS_MAIN(TestReadableFile)
#include "tst_readablefile.moc"
