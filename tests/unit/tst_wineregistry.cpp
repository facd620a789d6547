// The Wine registry files and the prefix: reading Wine's format (checked
// against a file Wine wrote), damaged and unreadable files, reusing a parsed
// file, and the mapping of Windows paths. Writes are tested in
// tst_registrywrites.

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

// Key paths are given as one string per level. The second path ends in a name with brackets, the
// characters that also delimit a section header in the file.
const QStringList kKnown = {"Software", "Borland", "Delphi", "3.0", "Known Packages"};
const QStringList kTypes = {"Software", "Borland", "Delphi", "3.0", "Types [x]"};

// Throws because QVERIFY cannot be used here: on failure it leaves with a plain return, which a
// function with a result does not allow.
RegistryHive parseOrFail(const std::string& bytes)
{
    auto h = RegistryHive::parse(bytes);
    if (!h)
        throw std::runtime_error("not parsed");
    return *h;
}

// Ends right after the #arch line, with no section open; tests add their own sections. The first
// line with its line feed is 24 bytes long, a number that randomDamageNeverCrashes() depends on.
std::string header()
{
    return "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win32\n";
}

// Encodes text as the registry holds strings: UTF-16, low byte first, with two zero bytes at the
// end. "x" becomes 78 00 00 00. A character outside the basic plane is two QChars and so takes
// four bytes.
QByteArray utf16z(const QString& s)
{
    QByteArray b;
    for (QChar c : s) {
        b.append(char(c.unicode() & 0xFF));
        b.append(char(c.unicode() >> 8));
    }
    b.append(2, '\0');
    return b;
}

} // namespace

// Tests reading from the bytes upwards: RegistryHive parses text or a file, RegistryContext opens
// keys through a prefix, and WinePrefix finds the architecture, folders and paths. Tests of the
// format build small texts around header(); tests that need files use a TempPrefix of their own,
// so no test depends on another's files. Slots ending in _data supply the rows for the slot they
// are named after.
class TestWineRegistry : public QObject {
    Q_OBJECT
private slots:
    void readsFileWrittenByWine();
    void decodesEscapes_data();
    void decodesEscapes();
    void keysExistThroughSubkeysAndIgnoringCase();
    void repeatedValuesAndSectionsAsWineLoadsThem();
    void damagedFilesNeverCrash_data();
    void damagedFilesNeverCrash();
    void randomDamageNeverCrashes();
    void unreadableFilesSayWhy_data();
    void unreadableFilesSayWhy();
    void reusesHiveOnlyWhileFileUnchanged();
    void wow64ViewOfLocalMachine();
    void prefixArchAndSystemFolder();
    void mapsWindowsPaths_data();
    void mapsWindowsPaths();
    void mapsUnixPathsBack();
};

void TestWineRegistry::readsFileWrittenByWine()
{
    // The fixture's expected contents are repeated here by hand, so a change to user.reg has to be
    // followed in this test.
    const auto hive = RegistryHive::load(QUILLON_FIXTURES_DIR "/wine/user.reg");
    QVERIFY(hive);
    // A file that cannot be loaded says why, naming itself.
    const auto missing = RegistryHive::load(QUILLON_FIXTURES_DIR "/wine/missing.reg");
    // For load() a missing file is an error with a reason, while RegistryHive::read() reports no
    // problem for it; see unreadableFilesSayWhy().
    QVERIFY(!missing);
    QVERIFY2(missing.error().find("missing.reg: No such file") != std::string::npos, missing.error().c_str());
    const auto folder = RegistryHive::load(QUILLON_FIXTURES_DIR "/wine");
    QVERIFY(!folder);
    QVERIFY2(folder.error().find("it is a folder") != std::string::npos, folder.error().c_str());
    QVERIFY(hive->keyExists({"SOFTWARE", "borland", "DELPHI", "3.0"}));
    QVERIFY(!hive->keyExists({"Software", "Borland", "Delphi", "4.0"}));
    // The default value is listed and looked up under the empty name.
    QCOMPARE(hive->valueNames(kKnown),
             QStringList({"", "C:\\Lib\\exp.dpl", "C:\\Lib\\hexdigit.dpl",
                          QString::fromUtf8("C:\\Lib\\Pakét \"q\".dpl"), "C:\\Windows\\System\\vcl30.dpl"}));
    // Letter case is ignored beyond ASCII too: É in the name asked for must find é in the file.
    const auto desc = hive->value(kKnown, QString::fromUtf8("c:\\lib\\PAKÉT \"Q\".DPL"));
    QVERIFY(desc);
    QCOMPARE(desc->type, RegType::Sz);
    QCOMPARE(desc->text(), QString::fromUtf8("Ünïcödé ж tab\tend"));
    QCOMPARE(hive->value(kKnown, "C:\\Lib\\hexdigit.dpl")->text(), QString::fromUtf8("é1"));
    QCOMPARE(hive->value(kKnown, "")->text(), QStringLiteral("default"));
    const auto exp = hive->value(kKnown, "C:\\Lib\\exp.dpl");
    QCOMPARE(exp->type, RegType::ExpandSz);
    QCOMPARE(exp->text(), QStringLiteral("%WINDIR%\\x"));

    const QStringList types = {"Software", "Borland", "Delphi", "3.0", "Types [x]"};
    QCOMPARE(hive->value(types, "dword")->type, RegType::Dword);
    // A dword is kept as its four bytes, lowest first, so 0x2a is 2a 00 00 00. The lengths are
    // given explicitly here and below because the data contains zeros.
    QCOMPARE(hive->value(types, "dword")->data, QByteArray("\x2a\0\0\0", 4));
    QCOMPARE(hive->value(types, "multi")->type, RegType::MultiSz);
    // Two strings of one letter take four bytes each with their terminators, and one more
    // terminator closes the list: 4 + 4 + 2 = 10.
    QCOMPARE(hive->value(types, "multi")->data, QByteArray("a\0\0\0b\0\0\0\0\0", 10));
    QCOMPARE(hive->value(types, "qword")->type, 0xbu);
    QCOMPARE(hive->value(types, "qword")->data, QByteArray("\5\0\0\0\0\0\0\0", 8));
    // Each of the 48 bytes equals its position, so a byte lost, doubled or moved while joining
    // lines shows at once.
    QByteArray bytes;
    for (int i = 0; i < 0x30; ++i)
        bytes.append(char(i));
    QCOMPARE(hive->value(types, "binary")->type, RegType::Binary);
    QCOMPARE(hive->value(types, "binary")->data, bytes);
    QCOMPARE(hive->valueNames(types), QStringList({"binary", "dword", "multi", "qword"}));
}

// The first column is what stands after the equals sign in the file. Raw string literals keep the
// backslashes as the file has them.
void TestWineRegistry::decodesEscapes_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QByteArray("\"abc\"") << "abc";
    QTest::newRow("quote and backslash") << QByteArray(R"("a\"b\\c")") << "a\"b\\c";
    QTest::newRow("C escapes") << QByteArray(R"("\a\b\t\n\v\f\r\e")") << "\a\b\t\n\v\f\r\x1b";
    QTest::newRow("hex short") << QByteArray(R"("\xe9t")") << QString::fromUtf8("ét");
    // Up to four hex digits are taken: 00e9 gives é and the 1 after it is text. In the row above,
    // t is no hex digit and ends the number after two.
    QTest::newRow("hex greedy to four") << QByteArray(R"("\x00e91")") << QString::fromUtf8("é1");
    QTest::newRow("hex four then digit") << QByteArray(R"("\x04361")") << QString::fromUtf8("ж1");
    // With no hex digit after it, the escape gives the letter x itself, just as an unknown escape
    // gives its letter.
    QTest::newRow("x without digit") << QByteArray(R"("\xyz")") << "xyz";
    // Octal takes at most three digits: 101 is 65, an A, and 061 is 49, a 1, which leaves the 2 as
    // text.
    QTest::newRow("octal") << QByteArray(R"("\101\0612")") << "A12";
    QTest::newRow("unknown escape") << QByteArray(R"("\q\[")") << "q[";
    QTest::newRow("raw UTF-8") << QByteArray("\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"") << QString::fromUtf8("é€😀");
    // Each byte that cannot be decoded becomes one replacement character, and the z after the
    // broken lead byte is kept.
    QTest::newRow("broken UTF-8") << QByteArray("\"a\xc3z\xff\"") << QString::fromUtf8("a\uFFFDz\uFFFD");
    QTest::newRow("str: form") << QByteArray("str:\"x\"") << "x";
    QTest::newRow("text after closing quote") << QByteArray("\"x\" ; note") << "x";
}

// Checks both views of the value: text() without the terminator, and the stored data with it.
void TestWineRegistry::decodesEscapes()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, text);
    const std::string file = header() + "\n[K] 0\n\"v\"=" + data.toStdString() + "\n";
    const auto v = parseOrFail(file).value({"K"}, "v");
    QVERIFY(v);
    QCOMPARE(v->text(), text);
    QCOMPARE(v->data, utf16z(text));
}

// In the file two backslashes separate levels. The second header has four between Alpha and Two,
// which must count as one separator; it is also indented and lacks the number after the bracket.
// In the third, escaped brackets belong to the name.
void TestWineRegistry::keysExistThroughSubkeysAndIgnoringCase()
{
    // Hand-written, out of Wine's order, CR LF line ends, odd blanks.
    const std::string file = "WINE REGISTRY Version 2\r\n\r\n"
                             "[Zeta\\\\Sub] 0\r\n\"a\"=\"1\"\r\n"
                             "  [Alpha\\\\\\\\Two\\\\Three]\r\n"
                             "[Alpha\\\\Br\\[ack\\]] 5\r\n  \"b\" = \"2\" \r\n";
    const auto h = parseOrFail(file);
    // Zeta has no section of its own and exists only as the parent of Sub. Alph must fail, which
    // shows that whole names are compared and not just the start of a path.
    QVERIFY(h.keyExists({"zeta"}));
    QVERIFY(h.keyExists({"ZETA", "sub"}));
    QVERIFY(h.keyExists({"alpha", "two"}));
    QVERIFY(h.keyExists({"Alpha", "Two", "Three"}));
    QVERIFY(h.keyExists({"Alpha", "Br[ack]"}));
    QVERIFY(!h.keyExists({"Alph"}));
    QVERIFY(!h.keyExists({"Zeta", "Sub", "Deeper"}));
    // Such a parent key has no values, so the list is empty.
    QCOMPARE(h.valueNames({"Alpha", "Two"}), QStringList());
    QCOMPARE(h.value({"zeta", "SUB"}, "A")->text(), QStringLiteral("1"));
    QCOMPARE(h.value({"Alpha", "Br[ack]"}, "b")->text(), QStringLiteral("2"));
}

// Sections whose names differ only in case are one key, and a repeated value is replaced where it
// first stood. Here b goes from 1 to 2 to 4 but stays first in the list under its first spelling,
// and c is added at the end.
void TestWineRegistry::repeatedValuesAndSectionsAsWineLoadsThem()
{
    const std::string file =
        header() + "\n[K] 0\n\"b\"=\"1\"\n\"a\"=\"x\"\n\"B\"=\"2\"\n\n[k] 0\n\"c\"=\"3\"\n\"b\"=\"4\"\n";
    const auto h = parseOrFail(file);
    QCOMPARE(h.valueNames({"K"}), QStringList({"b", "a", "c"}));
    QCOMPARE(h.value({"K"}, "b")->text(), QStringLiteral("4"));
}

// Only a wrong or missing first line makes a file unreadable. Anything else broken costs the value
// or section concerned and leaves the others, and the names column lists what must survive in key
// K.
void TestWineRegistry::damagedFilesNeverCrash_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QStringList>("names"); // of key K
    const QByteArray h = QByteArray::fromStdString(header());
    QTest::newRow("empty file") << QByteArray() << false << QStringList();
    QTest::newRow("other header") << QByteArray("REGEDIT4\n[K]\n\"a\"=\"1\"\n") << false << QStringList();
    QTest::newRow("header only, no newline") << QByteArray("WINE REGISTRY Version 2") << true << QStringList();
    QTest::newRow("unterminated header") << h + "\n[K\n\"a\"=\"1\"\n" << true << QStringList();
    // A broken header closes the section before it. If it did not, b would wrongly be added to K.
    QTest::newRow("values after a bad header are dropped") << h + "\n[K] 0\n\"a\"=\"1\"\n[X\n\"b\"=\"2\"\n"
                                                           << true << QStringList({"a"});
    // The name runs to the next quote and becomes "a=", after which no equals sign follows, so the
    // line is dropped and reading resumes at the next.
    QTest::newRow("unterminated name") << h + "\n[K] 0\n\"a=\"1\"\n\"b\"=\"2\"\n" << true << QStringList({"b"});
    QTest::newRow("unterminated data") << h + "\n[K] 0\n\"a\"=\"1\n\"b\"=\"2\"\n" << true << QStringList({"b"});
    QTest::newRow("backslash at line end") << h + "\n[K] 0\n\"a\\\n\"b\"=\"2\\" << true << QStringList();
    // One value has an unknown type, one lacks the closing parenthesis and one has a type that is
    // no number; each is dropped.
    QTest::newRow("unknown type") << h + "\n[K] 0\n\"a\"=str(3):\"x\"\n\"b\"=hex(:00\n\"c\"=hex(zz):0\n"
                                  << true << QStringList();
    // 100 does not fit in a byte. The whole value is dropped together with its continuation line,
    // so that the 01 is not taken for a line of its own.
    QTest::newRow("hex byte too large") << h + "\n[K] 0\n\"a\"=hex:100,\\\n  01\n\"b\"=\"2\"\n"
                                        << true << QStringList({"b"});
    QTest::newRow("hex continued at end of file") << h + "\n[K] 0\n\"a\"=hex:01,\\" << true << QStringList();
    // A list that promises another line is incomplete even if the file ends in a newline, so a is
    // dropped.
    QTest::newRow("hex continued after the last newline") << h + "\n[K] 0\n\"b\"=\"1\"\n\"a\"=hex:01,\\\n"
                                                          << true << QStringList({"b"});
    // The line after the backslash belongs to the hex data even though it looks like a header. X
    // is therefore never opened, and b goes to K.
    QTest::newRow("continuation swallows a header line") << h + "\n[K] 0\n\"a\"=hex:01,\\\n[X] 0\n\"b\"=\"2\"\n"
                                                         << true << QStringList({"a", "b"});
    // The zero byte is made separately because a literal would end at it when converted. It spoils
    // a value both in the data and in the name.
    const QByteArray nul(1, '\0');
    QTest::newRow("NUL bytes") << h + "\n[K] 0\n\"a\"=\"1" + nul + "\"\n\"b" + nul + "\"=\"2\"\n\"c\"=\"3\"\n"
                               << true << QStringList({"c"});
    QTest::newRow("value before any key") << h + "\"a\"=\"1\"\n[K] 0\n" << true << QStringList();
    QTest::newRow("no equals sign") << h + "\n[K] 0\n\"a\" \"1\"\n@\n" << true << QStringList();
    QTest::newRow("long line") << h + "\n[K] 0\n\"a\"=\"" + QByteArray(1 << 20, 'x') + "\"\n"
                               << true << QStringList({"a"});
}

void TestWineRegistry::damagedFilesNeverCrash()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, readable);
    QFETCH(QStringList, names);
    const auto h = RegistryHive::parse(bytes.toStdString());
    QCOMPARE(bool(h), readable);
    if (!h)
        return;
    // Listing and lookup must agree: a name that is listed has to give a value.
    QCOMPARE(h->valueNames({"K"}), names);
    for (const QString& n : names)
        QVERIFY(h->value({"K"}, n));
    // A value added to such a file reads back, and the others stay as read.
    if (!h->keyExists({"K"}))
        return;
    // Rewriting goes through text again, so the result is parsed anew and the surviving values are
    // compared byte by byte. Rows without a key K have left before this.
    const auto rewritten = h->withStringValue({"K"}, "new", "v", 0);
    QVERIFY(rewritten);
    const auto again = RegistryHive::parse(*rewritten);
    QVERIFY(again);
    QCOMPARE(again->value({"K"}, "new")->text(), QStringLiteral("v"));
    for (const QString& n : names)
        QCOMPARE(again->value({"K"}, n)->data, h->value({"K"}, n)->data);
}

void TestWineRegistry::randomDamageNeverCrashes()
{
    // Mutations of the real file: every lookup must end without a crash;
    // the sanitizer build catches any read outside the bytes.
    const std::string original = test::readWholeFile(QUILLON_FIXTURES_DIR "/wine/user.reg");
    // The fixed seed gives the same 3000 files in every run, so a failure can be repeated.
    QRandomGenerator rng(1234);
    // These are the characters with a meaning in the format, plus some digits, letters and bytes
    // that break UTF-8. Damage with them reaches deeper into the parser than random bytes would.
    const char alphabet[] = "\\\"[]@=#:,()x0123456789abcdefhstrw\n\r\t \x80\xc3\xff";
    for (int round = 0; round < 3000; ++round) {
        std::string s = original;
        const int edits = 1 + int(rng.bounded(8));
        for (int e = 0; e < edits; ++e) {
            // The first 24 bytes, the version line, are left alone; without it the file would be
            // rejected before anything else is parsed.
            const size_t at = 24 + rng.bounded(quint32(s.size() - 24));
            switch (rng.bounded(3)) {
            case 0:
                s[at] = alphabet[rng.bounded(quint32(sizeof alphabet - 1))];
                break;
            case 1:
                s.erase(at, 1 + rng.bounded(20));
                break;
            default:
                s.resize(at);
                break;
            }
            // With nothing left after the version line, the next edit would have no position to
            // choose, so the round goes on with what there is.
            if (s.size() <= 24)
                break;
        }
        if (const auto h = RegistryHive::parse(s)) {
            // Names are listed without decoding the data; each listed value
            // must still decode.
            for (const QStringList& key : {kKnown, kTypes})
                for (const QString& n : h->valueNames(key))
                    QVERIFY(h->value(key, n));
            // The results are ignored; it is enough that writing to a damaged hive comes back.
            h->withStringValue(kKnown, "new", "v", 0);
            h->withStringValue({"Software", "Borland"}, "x", "v", 0);
        }
    }
}

// The reason is only the end of the message; the test puts the fixed beginning and the path before
// it. A missing file has no reason, since a prefix need not have one yet, and only the absent hive
// tells it from a good file.
void TestWineRegistry::unreadableFilesSayWhy_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // empty: no problem
    QTest::newRow("missing file") << "missing"
                                  << "";
    QTest::newRow("registry file") << "good"
                                   << "";
    QTest::newRow("folder") << "folder"
                            << "it is a folder";
    QTest::newRow("pipe") << "fifo"
                          << "it is not a plain file";
    QTest::newRow("regedit export in UTF-16") << "utf16"
                                              << "it is UTF-16 text, not a Wine registry file";
    QTest::newRow("other header")
        << "header"
        << "it is not a Wine registry file (its first line is not \"WINE REGISTRY Version 2\")";
    QTest::newRow("empty file") << "empty"
                                << "it is empty";
    QTest::newRow("over the size limit") << "huge"
                                         << "it is larger than 512 MB";
    QTest::newRow("no read permission") << "unreadable"
                                        << "Permission denied";
}

void TestWineRegistry::unreadableFilesSayWhy()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    TempPrefix p;
    const std::string path = p.path("user.reg");
    if (kind == "good")
        p.writeUserReg(TempPrefix::key("K", {"\"a\"=\"1\""}));
    if (kind == "folder")
        QVERIFY(QDir().mkdir(QString::fromStdString(path)));
    // Opening a pipe for reading normally waits for a writer. There is none here, so a reader that
    // did not look at the file type would hang the test.
    if (kind == "fifo")
        QCOMPARE(::mkfifo(path.c_str(), 0600), 0);
    if (kind == "utf16") {
        // Builds UTF-16 with its byte order mark, FF FE, by putting a zero after each ASCII
        // character. The braces make a string of exactly those two characters.
        std::string bytes = "\xFF\xFE";
        for (char c : std::string("Windows Registry Editor Version 5.00\r\n"))
            bytes += std::string{c, '\0'};
        p.writeFile("user.reg", bytes);
    }
    if (kind == "header")
        p.writeFile("user.reg", "WINE REGISTRY Version 1\n[K] 0\n\"a\"=\"1\"\n");
    if (kind == "empty")
        p.writeFile("user.reg", "");
    if (kind == "huge") {
        p.writeUserReg(TempPrefix::key("K", {"\"a\"=\"1\""}));
        // Sets the length to 536,870,913 bytes, one over the limit, so the smallest refused size
        // is tested.
        QCOMPARE(::truncate(path.c_str(), (off_t(512) << 20) + 1), 0); // sparse: no disk space used
    }
    if (kind == "unreadable") {
        // The superuser can read the file whatever its mode, so the row would fail without the
        // code being wrong.
        if (::geteuid() == 0)
            QSKIP("permissions do not bind the superuser");
        p.writeUserReg(TempPrefix::key("K", {"\"a\"=\"1\""}));
        QCOMPARE(::chmod(path.c_str(), 0200), 0);
    }

    const HiveFile file = RegistryHive::read(path);
    const std::string expected =
        reason.isEmpty() ? std::string() : "Cannot read the registry file " + path + ": " + reason.toStdString();
    QCOMPARE(file.problem, expected);
    QCOMPARE(bool(file.hive), kind == "good");
    // The same state must show through the context: openKey() fails and hiveProblem() gives the
    // text that read() gave.
    RegistryContext c(p.prefix(), RegistryRoot::CurrentUser);
    QCOMPARE(c.openKey("K"), kind == "good");
    QCOMPARE(c.hiveProblem(), expected);
}

void TestWineRegistry::reusesHiveOnlyWhileFileUnchanged()
{
    TempPrefix p;
    p.writeUserReg(TempPrefix::key("K", {"\"a\"=\"1\""}));
    const std::string path = p.path("user.reg");
    {
        // Without a HiveReuse every read parses the file.
        const HiveFile a = RegistryHive::read(path), b = RegistryHive::read(path);
        QVERIFY(a.hive && b.hive && a.hive != b.hive);
    }
    // Reuse lasts as long as this object, so it needs a name; a temporary would end with its
    // statement.
    const HiveReuse reuse;
    const auto first = RegistryHive::read(path).hive;
    QVERIFY(first);
    QCOMPARE(RegistryHive::read(path).hive, first);
    // Every kind of change makes the next read go to the file: a new file of
    // another size, and the same bytes rewritten in place with a new time.
    for (const char* value : {"22", "33"}) {
        const std::string before = p.readFile("user.reg");
        const std::string changed = p.header(true) + TempPrefix::key("K", {std::string("\"a\"=\"") + value + "\""});
        if (changed.size() != before.size()) {
            p.writeFile("user.reg", changed);
        } else {
            const int fd = ::open(path.c_str(), O_WRONLY);
            QVERIFY(fd >= 0);
            QCOMPARE(::pwrite(fd, changed.data(), changed.size(), 0), ssize_t(changed.size()));
            // The access time is left alone and the modification time is set to a fixed point far
            // from now. Otherwise two writes within one tick of the file system's clock could
            // leave the time the same.
            const struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
            QCOMPARE(::futimens(fd, later), 0);
            ::close(fd);
        }
        RegistryContext c(p.prefix(), RegistryRoot::CurrentUser);
        QVERIFY(c.openKey("K"));
        QCOMPARE(c.queryValue("a")->text(), QString::fromLatin1(value));
    }
    // An inner HiveReuse starts empty and gives way to the outer one again.
    const HiveFile kept = RegistryHive::read(path);
    {
        const HiveReuse inner;
        QVERIFY(RegistryHive::read(path).hive != kept.hive);
    }
    QCOMPARE(RegistryHive::read(path).hive, kept.hive);
}

// The two keys hold different value names, so the list shows which one was opened. The path asked
// for is the same; only the view differs.
void TestWineRegistry::wow64ViewOfLocalMachine()
{
    TempPrefix p(WinePrefix::Arch::Win64);
    p.writeSystemReg(
        TempPrefix::key("Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs", {"\"n64\"=dword:1"}) +
        TempPrefix::key("Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs", {"\"n32\"=dword:1"}));
    RegistryContext wow(p.prefix(), RegistryRoot::LocalMachine, RegistryView::Wow64);
    QVERIFY(wow.openKey("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs"));
    // The redirected path keeps the caller's spelling, SOFTWARE, although the file has Software,
    // and gains the Wow6432Node level.
    QCOMPARE(wow.keyPath(), QStringLiteral("SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs"));
    QCOMPARE(wow.valueNames(), QStringList({"n32"}));
    RegistryContext native(p.prefix(), RegistryRoot::LocalMachine);
    QVERIFY(native.openKey("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs"));
    QCOMPARE(native.valueNames(), QStringList({"n64"}));

    // HKEY_CURRENT_USER and 32-bit prefixes are not redirected.
    p.writeUserReg(TempPrefix::key("Software\\Borland", {"\"u\"=\"1\""}));
    RegistryContext user(p.prefix(), RegistryRoot::CurrentUser, RegistryView::Wow64);
    QVERIFY(user.openKey("Software\\Borland"));
    TempPrefix p32;
    p32.writeSystemReg(TempPrefix::key("Software\\Microsoft\\X", {"\"a\"=\"1\""}));
    RegistryContext wow32(p32.prefix(), RegistryRoot::LocalMachine, RegistryView::Wow64);
    QVERIFY(wow32.openKey("Software\\Microsoft\\X"));
    QCOMPARE(wow32.valueNames(), QStringList({"a"}));
}

void TestWineRegistry::prefixArchAndSystemFolder()
{
    TempPrefix p64(WinePrefix::Arch::Win64);
    QCOMPARE(p64.prefix().arch(), WinePrefix::Arch::Win32); // no registry files yet
    // The architecture comes from the registry files. Without any it is taken as Win32, even in
    // this prefix; an empty registry with its header is enough to tell.
    p64.writeUserReg("");
    QCOMPARE(p64.prefix().arch(), WinePrefix::Arch::Win64);
    QCOMPARE(p64.prefix().systemFolder().value_or(""), p64.path("drive_c/windows/syswow64"));
    // A 64-bit program's own system folder in a 64-bit prefix.
    QCOMPARE(p64.prefix().systemFolderFor(WinePrefix::Arch::Win64).value_or(""), p64.path("drive_c/windows/system32"));

    TempPrefix p32;
    p32.writeSystemReg("");
    QCOMPARE(p32.prefix().arch(), WinePrefix::Arch::Win32);
    // The search ignores case but must return the name as it is on disk, since Unix paths depend
    // on it. In a 32-bit prefix, asking for the 64-bit folder gives this one as well.
    QDir(QString::fromStdString(p32.path("drive_c/windows"))).rename("system32", "System32");
    QCOMPARE(p32.prefix().systemFolder().value_or(""), p32.path("drive_c/windows/System32"));
    QCOMPARE(p32.prefix().systemFolderFor(WinePrefix::Arch::Win64).value_or(""), p32.path("drive_c/windows/System32"));
    const std::string windows = p32.path("drive_c/windows");
    QCOMPARE(findFolderEntry(windows, "SYSTEM32").value_or(""), "System32");
    QVERIFY(!findFolderEntry(windows, "system64"));
    // The name must be a single entry of the folder, not a path below it.
    QVERIFY(!findFolderEntry(windows, "System32/x"));

    // A prefix that does not exist must answer each question with nothing, not with an error.
    const WinePrefix none("/nonexistent/prefix");
    QVERIFY(!none.exists());
    QVERIFY(!none.systemFolder());
    QVERIFY(!none.serverRunning());
    QVERIFY(!none.unixPath("C:\\x"));

    const QByteArray saved = qgetenv("WINEPREFIX");
    // An unset variable and an empty one both read as empty, so whether it was set is remembered
    // apart, and it is put back only if it was there.
    const bool wasSet = qEnvironmentVariableIsSet("WINEPREFIX");
    qputenv("WINEPREFIX", "/some/where");
    QCOMPARE(WinePrefix::fromEnvironment().folder(), std::string("/some/where"));
    qunsetenv("WINEPREFIX");
    QCOMPARE(WinePrefix::fromEnvironment().folder(), qgetenv("HOME").toStdString() + "/.wine");
    if (wasSet)
        qputenv("WINEPREFIX", saved);
}

void TestWineRegistry::mapsWindowsPaths_data()
{
    QTest::addColumn<bool>("win64");
    QTest::addColumn<QString>("windows");
    QTest::addColumn<QString>("unix"); // relative to the prefix; "-" for none
    QTest::newRow("exact") << false << "C:\\Lib\\Pkg.dpl"
                           << "drive_c/Lib/Pkg.dpl";
    QTest::newRow("other case") << false << "c:\\LIB\\pkg.DPL"
                                << "drive_c/Lib/Pkg.dpl";
    QTest::newRow("non-ASCII other case")
        << false << QString::fromUtf8("C:\\lib\\ÜBER.dpl") << QString::fromUtf8("drive_c/Lib/über.dpl");
    // Dots are resolved in the text alone: x does not exist, yet x\.. cancels out and leaves
    // Lib\Pkg.dpl.
    QTest::newRow("slashes, dots, doubled separators") << false << "C:/Lib/./x\\..\\\\Pkg.dpl"
                                                       << "drive_c/Lib/Pkg.dpl";
    QTest::newRow("above the root") << false << "C:\\..\\..\\Lib\\Pkg.dpl"
                                    << "drive_c/Lib/Pkg.dpl";
    // Parts that exist take their spelling from the disk, so lib becomes Lib. From the first
    // missing part on, New and A.dpl stay as written, which lets a caller create the file.
    QTest::newRow("missing file kept as written") << false << "C:\\lib\\New\\A.dpl"
                                                  << "drive_c/Lib/New/A.dpl";
    QTest::newRow("device prefix") << false << "\\\\?\\C:\\Lib\\Pkg.dpl"
                                   << "drive_c/Lib/Pkg.dpl";
    QTest::newRow("system32 in a 32-bit prefix") << false << "C:\\Windows\\System32\\v.dpl"
                                                 << "drive_c/windows/system32/v.dpl";
    // A 32-bit program in a 64-bit prefix is sent from System32 to syswow64. The next row is a
    // folder exempt from this and stays in system32.
    QTest::newRow("system32 of a 32-bit program") << true << "C:\\Windows\\System32\\v.dpl"
                                                  << "drive_c/windows/syswow64/v.dpl";
    QTest::newRow("exempt folder") << true << "C:\\Windows\\System32\\drivers\\etc\\hosts"
                                   << "drive_c/windows/system32/drivers/etc/hosts";
    QTest::newRow("macro") << false << "$(DELPHI)\\Bin\\x.dpl"
                           << "-";
    QTest::newRow("relative") << false << "Lib\\Pkg.dpl"
                              << "-";
    // Without a separator after the colon, the path depends on the drive's current folder, so it
    // has no fixed place.
    QTest::newRow("drive relative") << false << "C:Lib\\Pkg.dpl"
                                    << "-";
    QTest::newRow("no such drive") << false << "Q:\\Lib\\Pkg.dpl"
                                   << "-";
    QTest::newRow("empty") << false << ""
                           << "-";
}

void TestWineRegistry::mapsWindowsPaths()
{
    QFETCH(bool, win64);
    QFETCH(QString, windows);
    QFETCH(QString, unix);
    TempPrefix p(win64 ? WinePrefix::Arch::Win64 : WinePrefix::Arch::Win32);
    // Needed for the 64-bit rows: with no registry file the prefix would count as 32-bit and
    // System32 would not be redirected.
    p.writeSystemReg("");
    p.writeFile("drive_c/Lib/Pkg.dpl", "x");
    p.writeFile(QString::fromUtf8("drive_c/Lib/über.dpl").toStdString(), "x");
    const auto got = p.prefix().unixPath(windows);
    if (unix == "-") {
        QVERIFY(!got);
        return;
    }
    QVERIFY(got);
    QCOMPARE(QString::fromStdString(*got), QString::fromStdString(p.folder()) + "/" + unix);
}

// A path under drive_c becomes one on C:, whether or not the file exists; anything outside goes to
// Z:, which stands for the root of the file system. Mapping a result back must give the path it
// came from.
void TestWineRegistry::mapsUnixPathsBack()
{
    TempPrefix p;
    p.writeFile("drive_c/Lib/Pkg.dpk", "x");
    QCOMPARE(p.prefix().windowsPath(p.path("drive_c/Lib/Pkg.dpk")), QStringLiteral("C:\\Lib\\Pkg.dpk"));
    QCOMPARE(p.prefix().windowsPath(p.path("drive_c/Lib/New.dpk")), QStringLiteral("C:\\Lib\\New.dpk"));
    QCOMPARE(p.prefix().windowsPath("/usr/share"), QStringLiteral("Z:\\usr\\share"));
    QCOMPARE(p.prefix().unixPath(p.prefix().windowsPath(p.path("drive_c/Lib/Pkg.dpk"))).value_or(""),
             p.path("drive_c/Lib/Pkg.dpk"));
}

QTEST_GUILESS_MAIN(TestWineRegistry)
#include "tst_wineregistry.moc"
