// Writes to the Wine registry files: only the value written changes, bytes
// elsewhere are kept, the file is replaced atomically, writers that run at
// the same time lose nothing, and a running server refuses writes.

#include "platform/WinePrefix.h"
#include "platform/WineRegistry.h"
#include "support/TempPrefix.h"

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quillon;
using quillon::test::ServerLock;
using quillon::test::TempPrefix;

namespace {

const QStringList kKnown = {"Software", "Borland", "Delphi", "3.0", "Known Packages"};
const QStringList kTypes = {"Software", "Borland", "Delphi", "3.0", "Types [x]"};

} // namespace

class TestRegistryWrites : public QObject {
    Q_OBJECT
private slots:
    void writeChangesOnlyThatValue();
    void writeAddsValueLines();
    void writeEscapesAsWineDoes();
    void writeKeepsModeAndRefusesMissingKey();
    void removeAndSubkeyWrites_data();
    void removeAndSubkeyWrites();
    void runningServerRefusesWrites_data();
    void runningServerRefusesWrites();
    void killedWriteLeavesOldOrNewFile();
    void killedWriteLeavesNoCopy();
    void concurrentWritersLoseNothing();
};

void TestRegistryWrites::writeChangesOnlyThatValue()
{
    TempPrefix p;
    const std::string before = test::readWholeFile(QUILLON_FIXTURES_DIR "/wine/user.reg");
    p.writeFile("user.reg", before);
    RegistryContext c(p.prefix(), RegistryRoot::CurrentUser);
    QVERIFY(c.openKey("Software\\Borland\\Delphi\\3.0\\library"));
    QVERIFY(c.setStringValue("searchpath", "D:\\New"));
    const std::string after = p.readFile("user.reg");
    const std::string oldLine = "\"SearchPath\"=\"$(DELPHI)\\\\Lib;C:\\\\Comp\"";
    const std::string newLine = "\"SearchPath\"=\"D:\\\\New\"";
    const size_t at = before.find(oldLine);
    QVERIFY(at != std::string::npos);
    QCOMPARE(after, before.substr(0, at) + newLine + before.substr(at + oldLine.size()));
    QCOMPARE(c.queryValue("SearchPath")->text(), QStringLiteral("D:\\New"));

    // A value of another type becomes a string in place, continuation lines
    // and all.
    RegistryContext t(p.prefix(), RegistryRoot::CurrentUser);
    QVERIFY(t.openKey("Software\\Borland\\Delphi\\3.0\\Types [x]"));
    QVERIFY(t.setStringValue("binary", "b"));
    const std::string third = p.readFile("user.reg");
    const size_t bin = after.find("\"binary\"=hex:");
    const size_t binEnd = after.find("\n\"dword\"");
    QCOMPARE(third, after.substr(0, bin) + "\"binary\"=\"b\"" + after.substr(binEnd));
}

void TestRegistryWrites::writeAddsValueLines()
{
    TempPrefix p;
    p.writeUserReg(TempPrefix::key("Software\\A", {"\"b\"=\"1\"", "\"d\"=\"2\""}) +
                   TempPrefix::key("Software\\Only\\Sub", {"\"x\"=\"y\""}));
    const std::string before = p.readFile("user.reg");
    {
        RegistryContext c(p.prefix(), RegistryRoot::CurrentUser);
        QVERIFY(c.openKey("software\\a"));
        QVERIFY(c.setStringValue("C", "3"));  // between "b" and "d", as Wine orders them
        QVERIFY(c.setStringValue("", "def")); // the default value goes first
    }
    std::string expected = before;
    expected.insert(expected.find("\"d\"=\"2\""), "\"C\"=\"3\"\n");
    expected.insert(expected.find("\"b\"=\"1\""), "@=\"def\"\n");
    QCOMPARE(p.readFile("user.reg"), expected);

    // A key that exists only through its subkey gets a section of its own,
    // in front of the subkey's, with the key names as stored.
    RegistryContext c(p.prefix(), RegistryRoot::CurrentUser);
    QVERIFY(c.openKey("SOFTWARE\\ONLY"));
    QVERIFY(c.setStringValue("v", "w"));
    const std::string after = p.readFile("user.reg");
    const size_t at = expected.find("[Software\\\\Only\\\\Sub]");
    QCOMPARE(after.substr(0, at), expected.substr(0, at));
    QCOMPARE(after.substr(after.size() - (expected.size() - at)), expected.substr(at));
    const std::string added = after.substr(at, after.size() - expected.size());
    QVERIFY2(QRegularExpression(R"(^\[Software\\\\Only\] \d+\n#time=[0-9a-f]+\n"v"="w"\n\n$)")
                 .match(QString::fromStdString(added))
                 .hasMatch(),
             added.c_str());
    QCOMPARE(c.queryValue("V")->text(), QStringLiteral("w"));
    QVERIFY(RegistryHive::load(p.path("user.reg"))->keyExists({"Software", "Only", "Sub"}));
}

void TestRegistryWrites::writeEscapesAsWineDoes()
{
    TempPrefix p;
    p.writeUserReg(TempPrefix::key("K", {}));
    RegistryContext c(p.prefix(), RegistryRoot::CurrentUser);
    QVERIFY(c.openKey("K"));
    // The lines Wine itself wrote for these texts (see the fixture).
    QVERIFY(c.setStringValue(QString::fromUtf8("C:\\Lib\\Pakét \"q\".dpl"), QString::fromUtf8("Ünïcödé ж tab\tend")));
    QVERIFY(c.setStringValue("h", QString::fromUtf8("é1")));
    const QString controls = QString(QChar(1)) + "7" + QChar(2) + "x" + QChar(0x1b) + QChar(0x7f);
    QVERIFY(c.setStringValue("c", controls));
    const std::string file = p.readFile("user.reg");
    QVERIFY(file.find("\"C:\\\\Lib\\\\Pak\\xe9t \\\"q\\\".dpl\"=\"\\xdcn\\x00efc\\x00f6d\\xe9 \\x436 tab\\tend\"\n") !=
            std::string::npos);
    QVERIFY(file.find("\"h\"=\"\\x00e91\"\n") != std::string::npos);
    QVERIFY(file.find("\"c\"=\"\\0017\\2x\\e\x7f\"\n") != std::string::npos);
    for (unsigned char ch : file)
        QVERIFY(ch < 0x80);
    const auto h = RegistryHive::load(p.path("user.reg"));
    QCOMPARE(h->value({"K"}, "c")->text(), controls);
    QCOMPARE(h->value({"K"}, "h")->text(), QString::fromUtf8("é1"));
}

void TestRegistryWrites::writeKeepsModeAndRefusesMissingKey()
{
    TempPrefix p;
    p.writeUserReg(TempPrefix::key("K", {"\"a\"=\"1\""}));
    ::chmod(p.path("user.reg").c_str(), 0640);
    RegistryContext c(p.prefix(), RegistryRoot::CurrentUser);
    QVERIFY(c.openKey("K"));
    QVERIFY(c.setStringValue("a", "2"));
    struct stat st {};
    QCOMPARE(::stat(p.path("user.reg").c_str(), &st), 0);
    QCOMPARE(st.st_mode & 07777, 0640u);

    // The key went away after it was opened: nothing is created.
    const std::string other = p.header(true) + TempPrefix::key("L", {"\"a\"=\"1\""});
    p.writeFile("user.reg", other);
    const Status gone = c.setStringValue("a", "3");
    QVERIFY(!gone);
    QVERIFY2(gone.error().find("no longer in the registry file") != std::string::npos, gone.error().c_str());
    QCOMPARE(p.readFile("user.reg"), other);
    QVERIFY(!c.openKey("K"));
    QVERIFY(!c.setStringValue("a", "3"));
    QCOMPARE(p.readFile("user.reg"), other);

    // No temporary files are left behind.
    QCOMPARE(QDir(QString::fromStdString(p.folder())).entryList({"user.reg*"}, QDir::Files), QStringList({"user.reg"}));
}

void TestRegistryWrites::removeAndSubkeyWrites_data()
{
    QTest::addColumn<QString>("lineEnd");
    QTest::newRow("LF") << "\n";
    QTest::newRow("CR LF") << "\r\n";
}

void TestRegistryWrites::removeAndSubkeyWrites()
{
    // Removing a value takes every line of it (a repeated one, continued
    // hex lines) and nothing else; a value of a missing subkey makes the
    // subkey; the subkeys are listed once each, in the file's order.
    QFETCH(QString, lineEnd);
    const std::string nl = lineEnd.toStdString();
    TempPrefix p;
    const std::string known = "[Software\\\\Ide\\\\Known Packages] 1" + nl;
    const std::string win64 = nl + "[Software\\\\Ide\\\\Library\\\\Win64] 1" + nl + "\"x\"=\"y\"" + nl + nl +
                              "[Software\\\\ide\\\\library\\\\Win32] 1" + nl;
    std::string file = p.header(true);
    for (size_t at = 0; (at = file.find('\n', at)) != std::string::npos; at += nl.size())
        file.replace(at, 1, nl);
    p.writeFile("user.reg", file + nl + known + "\"A\"=\"1\"" + nl + "\"gone\"=hex:01,\\" + nl + "  02" + nl +
                                "\"B\"=\"2\"" + nl + "\"GONE\"=\"again\"" + nl + win64);
    RegistryContext c(p.prefix(), RegistryRoot::CurrentUser);
    QVERIFY(c.openKey("Software\\Ide"));
    QCOMPARE(c.subkeyNames(), QStringList({"Known Packages", "Library"}));
    QVERIFY(c.openKey("Library"));
    QCOMPARE(c.subkeyNames(), QStringList({"Win64", "Win32"}));

    RegistryContext k(p.prefix(), RegistryRoot::CurrentUser);
    QVERIFY(k.openKey("Software\\Ide\\Known Packages"));
    QVERIFY(k.deleteValue("Gone"));
    const std::string expected = file + nl + known + "\"A\"=\"1\"" + nl + "\"B\"=\"2\"" + nl + win64;
    QCOMPARE(p.readFile("user.reg"), expected);
    QVERIFY(k.deleteValue("not there"));
    QCOMPARE(p.readFile("user.reg"), expected);

    RegistryContext ide(p.prefix(), RegistryRoot::CurrentUser);
    QVERIFY(ide.openKey("Software\\Ide"));
    QVERIFY(ide.setSubkeyStringValue("Disabled Packages", "C:\\a.bpl", "A"));
    QVERIFY(p.readFile("user.reg").find("[Software\\\\Ide\\\\Disabled Packages] ") > expected.size() - 2);
    QVERIFY(ide.openKey("Disabled Packages"));
    QCOMPARE(ide.queryValue("C:\\A.BPL")->text(), QStringLiteral("A"));
}

void TestRegistryWrites::runningServerRefusesWrites_data()
{
    QTest::addColumn<bool>("debianForm");
    QTest::addColumn<bool>("inChild");
    QTest::newRow("Debian server folder, server process") << true << true;
    QTest::newRow("upstream server folder, server process") << false << true;
    QTest::newRow("Debian server folder, lock held here") << true << false;
}

void TestRegistryWrites::runningServerRefusesWrites()
{
    QFETCH(bool, debianForm);
    QFETCH(bool, inChild);
    TempPrefix p;
    p.writeUserReg(TempPrefix::key("K", {"\"a\"=\"1\""}));
    const std::string before = p.readFile("user.reg");
    {
        ServerLock lock(p.prefix(), debianForm, inChild);
        QVERIFY(lock.held());
        QVERIFY(p.prefix().serverRunning());
        RegistryContext c(p.prefix(), RegistryRoot::CurrentUser);
        QVERIFY(c.openKey("K"));
        QCOMPARE(c.queryValue("a")->text(), QStringLiteral("1"));
        const Status written = c.setStringValue("a", "2");
        QVERIFY(!written);
        QVERIFY2(written.error().find("wineserver") != std::string::npos, written.error().c_str());
        QCOMPARE(p.readFile("user.reg"), before);
    }
    QVERIFY(!p.prefix().serverRunning());
    RegistryContext c(p.prefix(), RegistryRoot::CurrentUser);
    QVERIFY(c.openKey("K"));
    QVERIFY(c.setStringValue("a", "2"));
}

void TestRegistryWrites::killedWriteLeavesOldOrNewFile()
{
    // A child rewrites a 2 MB file over and over, switching one value between
    // two texts of different lengths; it is killed at random moments. The
    // file must always be whole: the old one or the new one.
    TempPrefix p;
    std::string keys;
    for (int i = 0; i < 20000; ++i)
        keys += "\n[Filler\\\\Key" + std::to_string(i) + "] 1700000000\n\"v\"=\"" + std::string(80, 'f') + "\"\n";
    p.writeUserReg(TempPrefix::key("K", {"\"a\"=\"short\""}) + keys);
    const std::string shortFile = p.readFile("user.reg");
    QVERIFY(shortFile.size() > 2000000);
    const QString longText(300, u'L');
    std::string longFile = shortFile;
    longFile.replace(longFile.find("\"a\"=\"short\""), 11, "\"a\"=\"" + longText.toStdString() + "\"");

    QRandomGenerator rng(99);
    for (int round = 0; round < 12; ++round) {
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            RegistryContext c(p.prefix(), RegistryRoot::CurrentUser);
            if (!c.openKey("K"))
                ::_exit(2);
            for (int i = 0;; ++i)
                if (!c.setStringValue("a", i % 2 ? QStringLiteral("short") : longText))
                    ::_exit(3);
        }
        ::usleep(2000 + rng.bounded(40000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        QVERIFY(WIFSIGNALED(status));
        const std::string now = p.readFile("user.reg");
        QVERIFY2(now == shortFile || now == longFile, "torn file");
    }
}

void TestRegistryWrites::killedWriteLeavesNoCopy()
{
    // A file size limit kills the writer (SIGXFSZ) while it writes the new
    // file, at a known moment: the registry file stays as it was and no copy
    // of it is left in the prefix.
    TempPrefix p;
    p.writeUserReg(TempPrefix::key("K", {"\"a\"=\"short\""}) +
                   TempPrefix::key("L", {"\"b\"=\"" + std::string(8000, 'b') + "\""}));
    const std::string before = p.readFile("user.reg");
    const QDir folder(QString::fromStdString(p.folder()));
    const QStringList entries = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        struct rlimit small {
            4096, 4096
        };
        ::setrlimit(RLIMIT_FSIZE, &small);
        RegistryContext c(p.prefix(), RegistryRoot::CurrentUser);
        if (!c.openKey("K"))
            ::_exit(2);
        c.setStringValue("a", QStringLiteral("long"));
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGXFSZ);
    QCOMPARE(p.readFile("user.reg"), before);
    QCOMPARE(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entries);
}

void TestRegistryWrites::concurrentWritersLoseNothing()
{
    // Two processes add values to one key at the same time, each through a
    // new context per value, as the settings store writes: every value of
    // both must be in the file, and each writer must have seen success.
    TempPrefix p;
    p.writeUserReg(TempPrefix::key("K", {"\"start\"=\"1\""}));
    constexpr int kValues = 150;
    pid_t children[2] = {};
    for (int w = 0; w < 2; ++w) {
        children[w] = ::fork();
        QVERIFY(children[w] >= 0);
        if (children[w] == 0) {
            for (int i = 0; i < kValues; ++i) {
                RegistryContext c(p.prefix(), RegistryRoot::CurrentUser);
                if (!c.openKey("K") || !c.setStringValue(QStringLiteral("w%1-%2").arg(w).arg(i), QStringLiteral("v")))
                    ::_exit(10 + w);
            }
            ::_exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }
    const auto h = RegistryHive::load(p.path("user.reg"));
    QVERIFY(h);
    QCOMPARE(h->valueNames({"K"}).size(), 1 + 2 * kValues);
    QCOMPARE(QDir(QString::fromStdString(p.folder())).entryList(QDir::Files | QDir::Hidden), QStringList({"user.reg"}));

    // A writer that keeps the lock for good makes the others give up (after
    // a few seconds) and say so; the file stays as it was.
    const std::string before = p.readFile("user.reg");
    const int held = ::open(p.path("user.reg").c_str(), O_RDONLY | O_CLOEXEC);
    QVERIFY(held >= 0);
    QCOMPARE(::flock(held, LOCK_EX), 0);
    RegistryContext c(p.prefix(), RegistryRoot::CurrentUser);
    QVERIFY(c.openKey("K"));
    QVERIFY(!c.setStringValue("late", "v"));
    QCOMPARE(p.readFile("user.reg"), before);
    ::close(held);
    QVERIFY(c.setStringValue("late", "v"));
}

QTEST_GUILESS_MAIN(TestRegistryWrites)
#include "tst_registrywrites.moc"
