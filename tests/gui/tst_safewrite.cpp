// Writing a package source file safely: the old file is replaced
// completely or not at all, its mode and links are kept, failures part way
// leave it as it was, and a killed write leaves no copy behind.

#include "dpk/DpkWriter.h"
#include "gui/SourceCommands.h"
#include "platform/DesktopLauncher.h"
#include "support/TestFiles.h"
#include "util/Error.h"
#include "util/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace quillon;
using namespace quillon::gui;

namespace {

using test::readAll;
using test::writeAll;

const QString Fixtures = QStringLiteral(QUILLON_FIXTURES_DIR);

QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

std::string errorOf(const Status& status)
{
    return status ? std::string("<no error>") : status.error();
}

// Records every program start and answers with the results given (true
// when the queue is empty).
struct StarterLog {
    QStringList calls; // "program|arg|arg"
    std::deque<bool> results;
    ProcessStarter previous;

    StarterLog()
    {
        previous = setProcessStarter([this](const QString& program, const QStringList& args, const QString&) {
            calls << (QStringList{program} + args).join('|');
            if (results.empty())
                return true;
            const bool r = results.front();
            results.pop_front();
            return r;
        });
    }
    ~StarterLog() { setProcessStarter(previous); }
};

struct CurrentFolderGuard {
    QString saved = QDir::currentPath();
    ~CurrentFolderGuard() { QDir::setCurrent(saved); }
};

} // namespace

class TestSafeWrite : public QObject {
    Q_OBJECT
private slots:
    void safeWriteReplacesCompletely();
    void safeWriteKeepsModeAndLinks();
    void safeWriteFailures_data();
    void safeWriteFailures();
    void safeWriteFailsPartWay();
    void killedWriteLeavesNoCopy();
};

void TestSafeWrite::safeWriteReplacesCompletely()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("Out.dpk");
    writeAll(path, QByteArray(10000, 'o'));
    const std::string text("package A;\r\n\xF6\r\nend.\r\n");
    writeFileReplacing(path.toStdString(), text);
    QCOMPARE(readAll(path), QByteArray::fromStdString(text));
    writeFileReplacing(path.toStdString(), "");
    QCOMPARE(readAll(path), QByteArray());
    QCOMPARE(filesIn(dir.path()), QStringList{"Out.dpk"});
    // A relative name, in the current folder.
    CurrentFolderGuard guard;
    QVERIFY(QDir::setCurrent(dir.path()));
    writeFileReplacing("Rel.dpk", "r");
    QCOMPARE(readAll(dir.filePath("Rel.dpk")), QByteArray("r"));
}

void TestSafeWrite::safeWriteKeepsModeAndLinks()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const mode_t oldMask = ::umask(022);
    const QString fresh = dir.filePath("New.dpk");
    writeFileReplacing(fresh.toStdString(), "n");
    struct stat st {};
    QCOMPARE(::stat(fresh.toLocal8Bit().constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0644));
    ::umask(oldMask);

    const QString kept = dir.filePath("Kept.dpk");
    writeAll(kept, "old");
    QCOMPARE(::chmod(kept.toLocal8Bit().constData(), 0640), 0);
    writeFileReplacing(kept.toStdString(), "new");
    QCOMPARE(::stat(kept.toLocal8Bit().constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0640));

    // Through a symbolic link: the file it names is replaced, the link stays.
    const QString link = dir.filePath("Link.dpk");
    QVERIFY(QFile::link(kept, link));
    writeFileReplacing(link.toStdString(), "via link");
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readAll(kept), QByteArray("via link"));
    // A dangling link, relative and through a second link: the file it
    // names is made.
    QVERIFY(QDir().mkdir(dir.filePath("sub")));
    QCOMPARE(::symlink("sub/Made.dpk", dir.filePath("Inner.dpk").toLocal8Bit().constData()), 0);
    QCOMPARE(::symlink("Inner.dpk", dir.filePath("Dangling.dpk").toLocal8Bit().constData()), 0);
    writeFileReplacing(dir.filePath("Dangling.dpk").toStdString(), "made");
    QVERIFY(QFileInfo(dir.filePath("Dangling.dpk")).isSymLink());
    QVERIFY(QFileInfo(dir.filePath("Inner.dpk")).isSymLink());
    QCOMPARE(readAll(dir.filePath("sub/Made.dpk")), QByteArray("made"));
    // A loop of links is refused.
    QCOMPARE(::symlink("Loop.dpk", dir.filePath("Loop.dpk").toLocal8Bit().constData()), 0);
    QCOMPARE(errorOf(writeFileReplacing(dir.filePath("Loop.dpk").toStdString(), "x")),
             "Cannot create file " + dir.filePath("Loop.dpk").toStdString());

    // The group stays, also where the folder would give a new file its own
    // (a set-group-ID folder). Needs a second group to give the folder.
    const QString shared = dir.filePath("shared");
    QVERIFY(QDir().mkdir(shared));
    const gid_t otherGroup = ::getegid() == 0 ? 4242 : ::getegid();
    if (::chown(shared.toLocal8Bit().constData(), uid_t(-1), otherGroup) != 0 || otherGroup == ::getegid())
        QSKIP("no second group to give the folder");
    QCOMPARE(::chmod(shared.toLocal8Bit().constData(), 02775), 0);
    const QString grouped = shared + "/Grouped.dpk";
    writeAll(grouped, "old");
    QCOMPARE(::chown(grouped.toLocal8Bit().constData(), uid_t(-1), ::getegid()), 0);
    writeFileReplacing(grouped.toStdString(), "new");
    QCOMPARE(::stat(grouped.toLocal8Bit().constData(), &st), 0);
    QCOMPARE(st.st_gid, ::getegid());
    QCOMPARE(readAll(grouped), QByteArray("new"));
    // And an owner other than the writer stays where the writer may keep it.
    if (::geteuid() == 0) {
        QCOMPARE(::chown(grouped.toLocal8Bit().constData(), 4321, 4322), 0);
        writeFileReplacing(grouped.toStdString(), "again");
        QCOMPARE(::stat(grouped.toLocal8Bit().constData(), &st), 0);
        QCOMPARE(st.st_uid, uid_t(4321));
        QCOMPARE(st.st_gid, gid_t(4322));
    }
}

void TestSafeWrite::safeWriteFailures_data()
{
    QTest::addColumn<QString>("name"); // relative to a fresh folder
    QTest::addColumn<QString>("setup");
    QTest::newRow("folder of that name") << "Taken.dpk"
                                         << "folder";
    QTest::newRow("missing folder") << "No/Such/Out.dpk"
                                    << "";
    QTest::newRow("under a plain file") << "Old.dpk/Out.dpk"
                                        << "";
    QTest::newRow("read-only folder") << "ro/Old.dpk"
                                      << "readonly";
    // Refused even for the superuser, as Windows refuses a read-only file.
    QTest::newRow("read-only file") << "Old.dpk"
                                    << "readonlyfile";
    QTest::newRow("file the user may not write") << "Old.dpk"
                                                 << "notmine";
    QTest::newRow("empty name") << ""
                                << "";
}

void TestSafeWrite::safeWriteFailures()
{
    QFETCH(QString, name);
    QFETCH(QString, setup);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeAll(dir.filePath("Old.dpk"), "old content");
    if (setup == "folder")
        QVERIFY(QDir().mkdir(dir.filePath(name)));
    if (setup == "readonly") {
        if (::geteuid() == 0)
            QSKIP("permissions do not bind the superuser");
        QVERIFY(QDir().mkdir(dir.filePath("ro")));
        writeAll(dir.filePath(name), "old content");
        QVERIFY(QFile::setPermissions(dir.filePath("ro"), QFile::ReadOwner | QFile::ExeOwner));
    }
    if (setup == "readonlyfile")
        QCOMPARE(::chmod(dir.filePath(name).toLocal8Bit().constData(), 0444), 0);
    if (setup == "notmine") {
        if (::geteuid() == 0)
            QSKIP("permissions do not bind the superuser");
        QCOMPARE(::chmod(dir.filePath(name).toLocal8Bit().constData(), 0404), 0);
    }
    const std::string path = name.isEmpty() ? std::string() : dir.filePath(name).toStdString();
    QCOMPARE(errorOf(writeFileReplacing(path, "new content")), "Cannot create file " + path);
    QCOMPARE(readAll(dir.filePath("Old.dpk")), QByteArray("old content"));
    if (setup == "readonly") {
        QCOMPARE(readAll(dir.filePath(name)), QByteArray("old content"));
        QVERIFY(QFile::setPermissions(dir.filePath("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    if (setup == "folder")
        QVERIFY(QFileInfo(dir.filePath(name)).isDir());
    if (setup == "readonlyfile") {
        struct stat st {};
        QCOMPARE(::stat(path.c_str(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0444));
    }
    const QStringList left = filesIn(dir.path());
    QVERIFY2(left.filter(".quillon").isEmpty(), qPrintable(left.join(", ")));
}

void TestSafeWrite::safeWriteFailsPartWay()
{
    // A file size limit makes the write fail after some bytes, as a full
    // disk would: the old file stays whole and no temporary file is left.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("Old.dpk");
    writeAll(path, "old content");
    struct rlimit saved {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string error = errorOf(writeFileReplacing(path.toStdString(), std::string(100000, 'n')));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    QCOMPARE(error, "Cannot create file " + path.toStdString());
    QCOMPARE(readAll(path), QByteArray("old content"));
    QCOMPARE(filesIn(dir.path()), QStringList{"Old.dpk"});
}

void TestSafeWrite::killedWriteLeavesNoCopy()
{
    // The writer is killed (SIGXFSZ) while it writes the new file: the old
    // file stays whole and nothing else is left in the folder.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("Old.dpk");
    writeAll(path, "old content");
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        struct rlimit small {
            4096, 4096
        };
        ::setrlimit(RLIMIT_FSIZE, &small);
        (void)writeFileReplacing(path.toStdString(), std::string(100000, 'n'));
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGXFSZ);
    QCOMPARE(readAll(path), QByteArray("old content"));
    QCOMPARE(filesIn(dir.path()), QStringList{"Old.dpk"});
}

QTEST_GUILESS_MAIN(TestSafeWrite)
#include "tst_safewrite.moc"
