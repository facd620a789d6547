// The IDE settings store on temporary prefixes, the System page's start-up
// fill and its small rules, and quillon-cli settings.

#include "settings/IdeSettings.h"
#include "settings/IdeSettingsSnapshot.h"
#include "support/TempPrefix.h"
#include "util/Result.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace quillon;
using quillon::test::ServerLock;
using quillon::test::TempPrefix;

namespace {

// The trailing backslash lets a subkey's name be appended directly, as in kIde + "Library".
const std::string kIde = "Software\\Borland\\Delphi\\3.0\\";

// The text of a read's or write's failure.
std::string failureOf(const Status& status)
{
    // A success gives a fixed text, so a test that expects a failure shows "(no failure)" in its
    // message instead of asking a successful status for its error.
    return status ? std::string("(no failure)") : status.error();
}
template <class T>
std::string failureOf(const Result<T>& result)
{
    return result ? std::string("(no failure)") : result.error();
}

// A prefix with every setting of the IDE present.
std::string fullIdeKeys(const std::string& known, const std::string& disabled)
{
    // known and disabled are finished registry sections made with TempPrefix::key; an empty text
    // leaves that section out. Four backslashes in the source are two in the file, which stand for
    // one in the value.
    return known + disabled +
           TempPrefix::key(kIde + "Add to Package", {"\"AddToPackageName\"=\"C:\\\\Src\\\\Def.dpk\""}) +
           TempPrefix::key(kIde + "Compiling", {"\"ShowPackageDetails\"=\"1\"", "\"WarnOnPackageRebuild\"=\"0\""}) +
           TempPrefix::key(kIde + "Debugging",
                           {"\"DetailedExceptions\"=\"1\"", "\"EnableCPU\"=\"0\"", "\"FlyOverWatches\"=\"1\""}) +
           TempPrefix::key(kIde + "Library",
                           {"\"PackageDCPOutputDir\"=\"C:\\\\Dcp\"", "\"PackageDLLOutputDir\"=\"C:\\\\Dll\"",
                            "\"SearchPath\"=\"$(DELPHI)\\\\Lib\""});
}

void writeEverything(const WinePrefix& p)
{
    // Walks the whole kIdeSettings table, so a setting added there is tried as well. A failed
    // QVERIFY returns from this helper only; the test is marked as failed, but its caller goes on.
    for (const IdeSettingInfo& setting : kIdeSettings)
        QVERIFY(setting.type == IdeSettingType::Text ? writeIdeText(p, setting.setting, "x").ok()
                                                     : writeIdeOption(p, setting.setting, 1).ok());
}

} // namespace

// A function ending in _data supplies rows, and Qt Test runs the test of the same name once for
// each of them. Every run makes its own TempPrefix, so no registry file outlives its row.
class TestIdeSettings : public QObject {
    Q_OBJECT
private slots:
    void noPrefixOrNoIdeKeyIsEmptyAndSilent_data();
    void noPrefixOrNoIdeKeyIsEmptyAndSilent();
    void unreadableRegistryIsNamedAndRefusesWrites_data();
    void unreadableRegistryIsNamedAndRefusesWrites();
    void readsEverySetting();
    void missingSubkeysAreAbsent();
    void optionIntegerRule_data();
    void optionIntegerRule();
    void packageListStopsAtNonString();
    void writesStringValues();
    void runningServerFailsWrites();
    void sharedPackages();
    void sharedPackagesOfWin64Prefix();
    void fillStatusesAndOrder();
    void fillStopsAtFailure();
    void fillFailureInListsLeavesNoRows();
    void rowFacts();
    void pageRules();
    void defaultPackageFileName_data();
    void defaultPackageFileName();
    void cliSettings();
};

void TestIdeSettings::noPrefixOrNoIdeKeyIsEmptyAndSilent_data()
{
    QTest::addColumn<int>("setup");
    QTest::newRow("no prefix folder") << 0;
    QTest::newRow("prefix without registry files") << 1;
    QTest::newRow("registry without the IDE key") << 2;
}

void TestIdeSettings::noPrefixOrNoIdeKeyIsEmptyAndSilent()
{
    QFETCH(int, setup);
    TempPrefix t;
    // Setup 0 names a folder that is not there, setup 1 is a prefix whose user.reg is missing, and
    // setup 2 has a user.reg with the key of another version only, whose SearchPath must not be
    // taken for that of 3.0.
    const WinePrefix p = setup == 0 ? WinePrefix(t.path("missing")) : t.prefix();
    if (setup == 2)
        t.writeUserReg(TempPrefix::key("Software\\Borland\\Delphi\\2.0\\Library", {"\"SearchPath\"=\"x\""}));
    const std::string before = setup == 2 ? t.readFile("user.reg") : std::string();

    // The readers append to the caller's lists. The "keep" entries show that finding nothing
    // neither clears the lists nor adds to them.
    QStringList names = {"keep"}, descriptions = {"keep"};
    QVERIFY(readKnownPackages(p, names, descriptions).ok());
    QVERIFY(readDisabledPackages(p, names, descriptions).ok());
    QCOMPARE(names, QStringList({"keep"}));
    QCOMPARE(descriptions, QStringList({"keep"}));
    // A setting whose key is missing reads as a success with an empty text or 0, not as a failure.
    QCOMPARE(readIdeText(p, IdeSetting::SearchPath).value(), QString());
    QCOMPARE(readIdeOption(p, IdeSetting::ShowPackageDetails).value(), 0);
    QCOMPARE(readIdeOption(p, IdeSetting::EnableCPU).value(), 0);
    // The writes report success although there is no key to hold the values. The comparison that
    // follows shows that they changed no file and created none.
    writeEverything(p);
    if (setup == 2)
        QCOMPARE(t.readFile("user.reg"), before);
    else
        QVERIFY(!QFileInfo::exists(QString::fromStdString(p.userRegPath())));

    QStringList shared;
    const IdeSettingsSnapshot d = readIdeSettingsSnapshot(p, shared);
    QVERIFY(d.status.ok());
    QVERIFY(d.hiveProblems.empty());
    QVERIFY(d.rows.isEmpty());
    QCOMPARE(d.text(IdeSetting::DefaultPackage), QString());
    QCOMPARE(d.option(IdeSetting::EnableCPU), 0);
}

void TestIdeSettings::unreadableRegistryIsNamedAndRefusesWrites_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("user.reg is a folder") << "folder"
                                          << "it is a folder";
    QTest::newRow("user.reg is a pipe") << "fifo"
                                        << "it is not a plain file";
    QTest::newRow("regedit export") << "utf16"
                                    << "it is UTF-16 text, not a Wine registry file";
    QTest::newRow("other header")
        << "header"
        << "it is not a Wine registry file (its first line is not \"WINE REGISTRY Version 2\")";
    QTest::newRow("over the size limit") << "huge"
                                         << "it is larger than 512 MB";
}

void TestIdeSettings::unreadableRegistryIsNamedAndRefusesWrites()
{
    // A user.reg that exists but cannot be read: the fill finds no settings
    // and says why, and writes are refused rather than dropped.
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    TempPrefix t;
    const std::string path = t.path("user.reg");
    // Valid settings, so in the "header" and "huge" cases the first line or the size alone makes
    // the file unreadable, and a reader that skipped that check would find values.
    const std::string ide = fullIdeKeys(TempPrefix::key(kIde + "Known Packages", {"\"C:\\\\A.dpl\"=\"a\""}), "");
    if (kind == "folder")
        QVERIFY(QDir().mkdir(QString::fromStdString(path)));
    // A plain open of a pipe for reading waits for a writer, so a reader that did not look at the
    // kind of file first could hang the test.
    if (kind == "fifo")
        QCOMPARE(::mkfifo(path.c_str(), 0600), 0);
    if (kind == "utf16") {
        // The byte order mark of little-endian UTF-16. Each character then becomes its own byte
        // and a zero, which is correct only because the text is plain ASCII.
        std::string bytes = "\xFF\xFE";
        for (char c : "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software]\r\n" + ide)
            bytes += std::string{c, '\0'};
        t.writeFile("user.reg", bytes);
    }
    // Version 1 instead of 2 is the only difference from a file that can be read.
    if (kind == "header")
        t.writeFile("user.reg", "WINE REGISTRY Version 1\n" + ide);
    if (kind == "huge") {
        t.writeUserReg(ide);
        // Makes the file 512 * 1048576 + 100 = 536871012 bytes long. truncate extends it with a
        // hole, so on common file systems the test does not fill the disk.
        QCOMPARE(::truncate(path.c_str(), (off_t(512) << 20) + 100), 0);
    }
    QFileInfo info(QString::fromStdString(path));
    const QDateTime modified = info.lastModified();

    const WinePrefix p = t.prefix();
    QStringList shared;
    const IdeSettingsSnapshot d = readIdeSettingsSnapshot(p, shared);
    const std::string problem = "Cannot read the registry file " + path + ": " + reason.toStdString();
    // Exactly one entry, with the full path and the reason. The status stays ok, since an
    // unreadable file is reported here and not as a failed setting.
    QCOMPARE(d.hiveProblems, std::vector<std::string>{problem});
    QVERIFY(d.status.ok());
    QVERIFY(d.rows.isEmpty());
    QCOMPARE(d.text(IdeSetting::SearchPath), QString());
    const Status refused = writeIdeText(p, IdeSetting::SearchPath, "C:\\New");
    QCOMPARE(failureOf(refused), std::string("Failed to set data for 'SearchPath'"));
    // The message is the same as when a server is running; only the kind tells the two apart,
    // FileAccess here and Busy in runningServerFailsWrites.
    QCOMPARE(refused.kind(), ErrorKind::FileAccess);
    QCOMPARE(failureOf(writeIdeOption(p, IdeSetting::EnableCPU, 1)), std::string("Failed to set data for 'EnableCPU'"));
    // QFileInfo caches what it has read; without refresh() the time would be compared with itself.
    info.refresh();
    QCOMPARE(info.lastModified(), modified);
    // In the "folder" case the folder must still be there: a refused write may not put a file in
    // its place.
    QCOMPARE(info.isDir(), kind == "folder");
}

void TestIdeSettings::readsEverySetting()
{
    TempPrefix t;
    t.writeUserReg(fullIdeKeys("", ""));
    const WinePrefix p = t.prefix();
    QCOMPARE(readIdeText(p, IdeSetting::DefaultPackage).value(), QStringLiteral("C:\\Src\\Def.dpk"));
    QCOMPARE(readIdeText(p, IdeSetting::SearchPath).value(), QStringLiteral("$(DELPHI)\\Lib"));
    QCOMPARE(readIdeText(p, IdeSetting::DllOutputDir).value(), QStringLiteral("C:\\Dll"));
    QCOMPARE(readIdeText(p, IdeSetting::DcpOutputDir).value(), QStringLiteral("C:\\Dcp"));
    QCOMPARE(readIdeOption(p, IdeSetting::ShowPackageDetails).value(), 1);
    QCOMPARE(readIdeOption(p, IdeSetting::WarnOnPackageRebuild).value(), 0);
    QCOMPARE(readIdeOption(p, IdeSetting::FlyOverWatches).value(), 1);

    // Texts of other string forms, as Wine writes them.
    t.writeUserReg(TempPrefix::key(kIde + "Library", {"\"SearchPath\"=str(2):\"%DELPHI%\\\\Lib\"",
                                                      "\"PackageDLLOutputDir\"=hex(1):43,00,3a,00",
                                                      "\"PackageDCPOutputDir\"=\"a\\0b\""}));
    QCOMPARE(readIdeText(p, IdeSetting::SearchPath).value(), QStringLiteral("%DELPHI%\\Lib")); // not expanded
    // The bytes 43,00,3a,00 are "C" and ":" in little-endian UTF-16. The data ends there, so the
    // reader has to take its length from the data and not look for a zero.
    QCOMPARE(readIdeText(p, IdeSetting::DllOutputDir).value(), QStringLiteral("C:"));          // no terminating zero
    QCOMPARE(readIdeText(p, IdeSetting::DcpOutputDir).value(), QStringLiteral("a"));           // up to the first zero
}

void TestIdeSettings::missingSubkeysAreAbsent()
{
    TempPrefix t;
    t.writeUserReg(TempPrefix::key(kIde + "Compiling", {"\"WarnOnPackageRebuild\"=\"1\""}));
    // Only the Compiling subkey exists, so both writes below have no key to go to. They succeed,
    // the file stays as it was, and EnableCPU still reads as 0 after 1 was written.
    const std::string before = t.readFile("user.reg");
    const WinePrefix p = t.prefix();
    QCOMPARE(readIdeText(p, IdeSetting::SearchPath).value(), QString());
    QVERIFY(writeIdeText(p, IdeSetting::SearchPath, "C:\\Lib").ok());
    QVERIFY(writeIdeOption(p, IdeSetting::EnableCPU, 1).ok());
    QCOMPARE(t.readFile("user.reg"), before);
    QCOMPARE(readIdeOption(p, IdeSetting::EnableCPU).value(), 0);
    // The subkey is there, the value is not: an empty text between the quotes.
    QCOMPARE(failureOf(readIdeOption(p, IdeSetting::ShowPackageDetails)),
             std::string("'' is not a valid integer value"));
}

void TestIdeSettings::optionIntegerRule_data()
{
    // text is the stored value. value counts only when valid is true; the other rows fill it with
    // 0.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");
    QTest::newRow("2") << "2" << true << 2;
    // Blanks are skipped in front of the number only: " 2" is 2, while "2 " is refused.
    QTest::newRow("leading blanks") << " 2" << true << 2;
    QTest::newRow("trailing blank") << "2 " << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("blanks only") << "   " << false << 0;
    // "$" marks hexadecimal: 1 * 16 + 15 = 31. The C form "0x1F" is refused further down.
    QTest::newRow("hex") << "$1F" << true << 31;
    // Eight hexadecimal digits fill all 32 bits, and the result is taken as a signed number, so
    // $FFFFFFFF is -1.
    QTest::newRow("hex eight digits") << "$FFFFFFFF" << true << -1;
    // The number of digits is limited, not the value: this is 1, but leading zeros count and nine
    // digits are too many.
    QTest::newRow("hex nine digits") << "$000000001" << false << 0;
    QTest::newRow("dollar alone") << "$" << false << 0;
    QTest::newRow("signed hex") << "-$1" << false << 0;
    QTest::newRow("C hex") << "0x1F" << false << 0;
    QTest::newRow("plus") << "+7" << true << 7;
    QTest::newRow("minimum") << "-2147483648" << true << int(INT32_MIN);
    // One more than the largest signed 32-bit number. Decimal text does not wrap into the negative
    // range as the eight hexadecimal digits above do.
    QTest::newRow("above maximum") << "2147483648" << false << 0;
    // A tab does not count as a blank.
    QTest::newRow("tab before") << "\t1" << false << 0;
    QTest::newRow("sign alone") << "-" << false << 0;
    QTest::newRow("letters") << "yes" << false << 0;
}

void TestIdeSettings::optionIntegerRule()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    TempPrefix t;
    // replace() changes the string it is called on, so the copy gets the registry file's escape
    // for a tab while text keeps the real character for the expected message.
    QString escaped = text;
    t.writeUserReg(
        TempPrefix::key(kIde + "Debugging", {"\"EnableCPU\"=\"" + escaped.replace("\t", "\\t").toStdString() + "\""}));
    if (valid) {
        QCOMPARE(readIdeOption(t.prefix(), IdeSetting::EnableCPU).value(), value);
    } else {
        QCOMPARE(failureOf(readIdeOption(t.prefix(), IdeSetting::EnableCPU)),
                 "'" + text.toStdString() + "' is not a valid integer value");
    }
}

void TestIdeSettings::packageListStopsAtNonString()
{
    TempPrefix t;
    t.writeUserReg(
        TempPrefix::key(kIde + "Known Packages", {"\"C:\\\\A.dpl\"=\"First\"", "@=\"\"",
                                                  "\"C:\\\\Num.dpl\"=dword:00000002", "\"C:\\\\Z.dpl\"=\"Last\""}));
    // names starts empty and descriptions with one entry, so the comparisons below show how far
    // each list was filled.
    QStringList names, descriptions = {"before"};
    QCOMPARE(failureOf(readKnownPackages(t.prefix(), names, descriptions)),
             std::string("Invalid data type for 'C:\\Num.dpl'"));
    // The names are read before any data, so all four are there, including the empty name of the
    // default value. The descriptions follow one by one and stop at the number, which leaves the
    // lists out of step after a failure.
    QCOMPARE(names, QStringList({"C:\\A.dpl", "", "C:\\Num.dpl", "C:\\Z.dpl"}));
    QCOMPARE(descriptions, QStringList({"before", "First", ""}));

    // Empty data of any type reads as the empty text.
    t.writeUserReg(TempPrefix::key(kIde + "Known Packages", {"\"C:\\\\E.dpl\"=hex:", "\"C:\\\\M.dpl\"=str(7):\"\""}));
    // E.dpl has no data at all and reads as an empty text. M.dpl is refused for its type, str(7),
    // although its text is empty too. The lists are not cleared first, so these entries go after
    // the earlier ones.
    QCOMPARE(failureOf(readKnownPackages(t.prefix(), names, descriptions)),
             std::string("Invalid data type for 'C:\\M.dpl'"));
    QCOMPARE(descriptions.last(), QString());
}

void TestIdeSettings::writesStringValues()
{
    TempPrefix t;
    t.writeUserReg(fullIdeKeys("", ""));
    const WinePrefix p = t.prefix();
    QVERIFY(writeIdeOption(p, IdeSetting::EnableCPU, 1).ok());
    // An option is stored as text and not as a dword. The newline in the searched text makes sure
    // that nothing follows the closing quote.
    QVERIFY(t.readFile("user.reg").find("\"EnableCPU\"=\"1\"\n") != std::string::npos);
    QVERIFY(writeIdeOption(p, IdeSetting::EnableCPU, 0).ok());
    QVERIFY(t.readFile("user.reg").find("\"EnableCPU\"=\"0\"\n") != std::string::npos);

    // Keystroke by keystroke: the last text wins.
    const QString typed = QString::fromUtf8("C:\\Mes Bibliothèques");
    // Writes "C", then "C:", then "C:\" and so on. Each write has to replace the one before,
    // whatever its length.
    for (qsizetype n = 1; n <= typed.size(); ++n)
        QVERIFY(writeIdeText(p, IdeSetting::SearchPath, typed.left(n)).ok());
    QCOMPARE(readIdeText(p, IdeSetting::SearchPath).value(), typed);
    // The file is kept in ASCII, with \xe8 for the accented letter. Two digits are enough because
    // the next letter, q, is not a hexadecimal digit and cannot be read as part of the escape.
    QVERIFY(t.readFile("user.reg").find("\"SearchPath\"=\"C:\\\\Mes Biblioth\\xe8ques\"\n") != std::string::npos);

    // A missing value under an existing subkey is created; so is a value
    // of a key that so far only has subkeys; no key is created.
    t.writeUserReg(TempPrefix::key(kIde + "Library\\Sub", {}));
    // Library has no section of its own in the file, only Library\Sub has; it still counts as an
    // existing key and can take a value.
    QVERIFY(writeIdeText(p, IdeSetting::DcpOutputDir, "C:\\Out").ok());
    QCOMPARE(readIdeText(p, IdeSetting::DcpOutputDir).value(), QStringLiteral("C:\\Out"));
    const std::string before = t.readFile("user.reg");
    // Compiling does not exist in this file, so the write is dropped and still reports success.
    QVERIFY(writeIdeOption(p, IdeSetting::ShowPackageDetails, 1).ok());
    QCOMPARE(t.readFile("user.reg"), before);
}

void TestIdeSettings::runningServerFailsWrites()
{
    TempPrefix t;
    t.writeUserReg(fullIdeKeys("", ""));
    const std::string before = t.readFile("user.reg");
    ServerLock lock(t.prefix(), true, true);
    // Without this check a lock that was not obtained would make the refusals below look like a
    // different fault. It is held until the end of the test.
    QVERIFY(lock.held());
    const Status refused = writeIdeText(t.prefix(), IdeSetting::SearchPath, "C:\\New");
    QCOMPARE(failureOf(refused), std::string("Failed to set data for 'SearchPath'"));
    QCOMPARE(refused.kind(), ErrorKind::Busy);
    QCOMPARE(failureOf(writeIdeOption(t.prefix(), IdeSetting::EnableCPU, 1)),
             std::string("Failed to set data for 'EnableCPU'"));
    QCOMPARE(t.readFile("user.reg"), before);
    // The lock stops writes only; reading goes on and gives the old value.
    QCOMPARE(readIdeText(t.prefix(), IdeSetting::SearchPath).value(), QStringLiteral("$(DELPHI)\\Lib"));
}

void TestIdeSettings::sharedPackages()
{
    TempPrefix t;
    t.writeSystemReg(
        TempPrefix::key("Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs",
                        {"\"C:\\\\W\\\\a.dpl\"=dword:00000001", "\"C:\\\\W\\\\B.DPL\"=dword:00000002",
                         "\"C:\\\\W\\\\c.dpl.bak\"=dword:00000001", "\"C:\\\\my.dpl\\\\file\"=dword:00000001",
                         "\"C:\\\\W\\\\d.dll\"=dword:00000001", "\"C:\\\\W\\\\e.DpL\"=dword:00000001"}));
    QStringList shared = {"already"};
    readSharedPackages(t.prefix(), shared);
    // The name has to end in .dpl, in any case. "c.dpl.bak" and "C:\my.dpl\file" only contain it,
    // and d.dll does not have it. The entry that was there before is kept.
    QCOMPARE(shared, QStringList({"already", "C:\\W\\a.dpl", "C:\\W\\B.DPL", "C:\\W\\e.DpL"}));
    // The look-up ignores case. C:\W\c.dpl is not shared, because only c.dpl.bak is registered and
    // a longer name does not count.
    QCOMPARE(sharedText(shared, "c:\\w\\b.dpl"), QStringLiteral("Yes"));
    QCOMPARE(sharedText(shared, "C:\\W\\c.dpl"), QStringLiteral("No"));
    QStringList names = {"x"};
    readSharedDLLs(t.prefix(), names);
    // Six values and no "x": readSharedDLLs replaces the caller's list, unlike readSharedPackages,
    // which adds to it.
    QCOMPARE(names.size(), 6);
}

void TestIdeSettings::sharedPackagesOfWin64Prefix()
{
    TempPrefix t(WinePrefix::Arch::Win64);
    // In a 64-bit prefix the registry view of 32-bit programs lies under Wow6432Node. When both
    // keys exist only that one is read, and the native list is not merged in.
    const std::string native = TempPrefix::key("Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs",
                                               {"\"C:\\\\native.dpl\"=dword:00000001"});
    t.writeSystemReg(native + TempPrefix::key("Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs",
                                              {"\"C:\\\\wow.dpl\"=dword:00000001"}));
    QStringList shared;
    readSharedPackages(t.prefix(), shared);
    QCOMPARE(shared, QStringList({"C:\\wow.dpl"}));
    // Without the 32-bit key, the native one.
    t.writeSystemReg(native + TempPrefix::key("Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion", {}));
    // readSharedPackages appends, so the result of the first read has to go before the second.
    shared.clear();
    readSharedPackages(t.prefix(), shared);
    QCOMPARE(shared, QStringList({"C:\\native.dpl"}));
}

void TestIdeSettings::fillStatusesAndOrder()
{
    TempPrefix t;
    // The statuses come from comparing two lists: a package in Known Packages alone is On, one in
    // both is Off, and one in Disabled Packages alone is Lost. The disabled entries are spelled in
    // another case, so the match has to ignore it.
    const std::string known = TempPrefix::key(kIde + "Known Packages", {"\"C:\\\\Lib\\\\On.dpl\"=\"On package\"",
                                                                        "\"C:\\\\Lib\\\\Off.dpl\"=\"Off package\"",
                                                                        "\"C:\\\\Lib\\\\Pak\\xe9t.dpl\"=\"Caf\\xe9\""});
    const std::string disabled =
        TempPrefix::key(kIde + "Disabled Packages",
                        {"\"c:\\\\lib\\\\LOST.dpl\"=\"Lost description\"", "\"C:\\\\LIB\\\\OFF.DPL\"=\"other\""});
    t.writeUserReg(fullIdeKeys(known, disabled));
    const std::string before = t.readFile("user.reg");
    QStringList shared;
    const IdeSettingsSnapshot d = readIdeSettingsSnapshot(t.prefix(), shared);
    QVERIFY(d.status.ok());
    // The three known packages come first, in the order of the file and not sorted by name, and
    // the lost one follows.
    QCOMPARE(d.rows.size(), 4);
    const QString e = QString::fromUtf8("é");
    QCOMPARE(d.rows[0].caption(), QStringLiteral("On.dpl"));
    QCOMPARE(d.rows[0].subItems(), QStringList({"On", "On package", "Unknown", "No", "C:\\Lib\\"}));
    // The description comes from Known Packages; the "other" of the disabled entry is not used.
    // Type and shared are "Unknown" and "No" because the package file and its registration are
    // missing.
    QCOMPARE(d.rows[1].subItems(), QStringList({"Off", "Off package", "Unknown", "No", "C:\\Lib\\"}));
    QCOMPARE(d.rows[2].caption(), "Pak" + e + "t.dpl");
    QCOMPARE(d.rows[2].subItems(), QStringList({"On", "Caf" + e, "Unknown", "No", "C:\\Lib\\"}));
    QCOMPARE(d.rows[3].caption(), QStringLiteral("LOST.dpl"));
    // A lost package is known only from the disabled list, so its description and the spelling of
    // its folder come from there.
    QCOMPARE(d.rows[3].subItems(), QStringList({"Lost", "Lost description", "Unknown", "No", "c:\\lib\\"}));
    QCOMPARE(d.text(IdeSetting::DefaultPackage), QStringLiteral("C:\\Src\\Def.dpk"));
    QCOMPARE(d.text(IdeSetting::DllOutputDir), QStringLiteral("C:\\Dll"));
    QCOMPARE(d.text(IdeSetting::DcpOutputDir), QStringLiteral("C:\\Dcp"));
    QCOMPARE(d.text(IdeSetting::SearchPath), QStringLiteral("$(DELPHI)\\Lib"));
    QCOMPARE(d.option(IdeSetting::ShowPackageDetails), 1);
    QCOMPARE(d.option(IdeSetting::WarnOnPackageRebuild), 0);
    QCOMPARE(d.option(IdeSetting::DetailedExceptions), 1);
    QCOMPARE(d.option(IdeSetting::FlyOverWatches), 1);
    QCOMPARE(d.option(IdeSetting::EnableCPU), 0);
    // Starting changes no registry value.
    QCOMPARE(t.readFile("user.reg"), before);
}

void TestIdeSettings::fillStopsAtFailure()
{
    // WarnOnPackageRebuild is read first among the options; ShowPackageDetails
    // is missing, so the fill ends there.
    TempPrefix t;
    t.writeUserReg(TempPrefix::key(kIde + "Known Packages", {"\"C:\\\\A.dpl\"=\"a\""}) +
                   TempPrefix::key(kIde + "Compiling", {"\"WarnOnPackageRebuild\"=\"1\""}) +
                   TempPrefix::key(kIde + "Library", {"\"SearchPath\"=\"S\""}));
    t.writeSystemReg(TempPrefix::key("Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs",
                                     {"\"c:\\\\a.DPL\"=dword:00000001"}));
    QStringList shared;
    const IdeSettingsSnapshot d = readIdeSettingsSnapshot(t.prefix(), shared);
    QCOMPARE(failureOf(d.status), std::string("'' is not a valid integer value"));
    QCOMPARE(d.status.kind(), ErrorKind::InvalidValue);
    // The rows and the texts are read before the options, so they survive the failure; only the
    // options after the first are without a value.
    QCOMPARE(d.rows.size(), 1);
    // The shared entry "c:\a.DPL" and the known "C:\A.dpl" are the same file when case is ignored.
    QCOMPARE(d.rows[0].file.shared, QStringLiteral("Yes"));
    QCOMPARE(d.text(IdeSetting::SearchPath), QStringLiteral("S"));
    QCOMPARE(d.option(IdeSetting::WarnOnPackageRebuild), 1);
    QVERIFY(!d.option(IdeSetting::ShowPackageDetails) && !d.option(IdeSetting::DetailedExceptions) &&
            !d.option(IdeSetting::FlyOverWatches) && !d.option(IdeSetting::EnableCPU));
    QCOMPARE(shared, QStringList({"c:\\a.DPL"}));
}

void TestIdeSettings::fillFailureInListsLeavesNoRows()
{
    TempPrefix t;
    t.writeUserReg(fullIdeKeys(TempPrefix::key(kIde + "Known Packages", {"\"C:\\\\A.dpl\"=\"a\""}),
                               TempPrefix::key(kIde + "Disabled Packages", {"\"C:\\\\B.dpl\"=hex:01"})));
    t.writeSystemReg(TempPrefix::key("Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs",
                                     {"\"C:\\\\A.dpl\"=dword:00000001"}));
    QStringList shared;
    const IdeSettingsSnapshot d = readIdeSettingsSnapshot(t.prefix(), shared);
    QCOMPARE(failureOf(d.status), std::string("Invalid data type for 'C:\\B.dpl'"));
    QCOMPARE(d.status.kind(), ErrorKind::InvalidValue);
    // Known Packages was read without trouble, but rows are made only after both lists are
    // complete, so B.dpl's binary data leaves none.
    QVERIFY(d.rows.isEmpty());
    // The system registry does have an entry for A.dpl; the list is empty because the fill ends
    // before it reads the shared packages.
    QVERIFY(shared.isEmpty());
    QVERIFY(!d.text(IdeSetting::DefaultPackage) && !d.text(IdeSetting::SearchPath) && !d.option(IdeSetting::EnableCPU));
}

void TestIdeSettings::rowFacts()
{
    // A package that exists (found ignoring case, as Wine does) gets all ten
    // sub-items; a missing one and a path that cannot be mapped get five.
    TempPrefix t;
    // A real package is needed, since the type "Run/Dsgn" is read from the file's contents.
    t.writeFile("drive_c/Delphi/Bin/DemoPkg.dpl", test::readWholeFile(QUILLON_FIXTURES_DIR "/DemoPkg.dpl"));
    const qint64 size = QFileInfo(QUILLON_FIXTURES_DIR "/DemoPkg.dpl").size();
    WinePathMapper mapper(t.prefix());
    const QStringList shared = {"C:\\DELPHI\\BIN\\demopkg.DPL"};
    const KnownPackageRow found =
        addKnownPackageItem(mapper, shared, "C:\\delphi\\BIN\\demopkg.dpl", "Demo", StatusOff);
    const QStringList items = found.subItems();
    // Five items describe the registration: status, description, type, shared and location. The
    // other five come from the file: size, three times and the number of links.
    QCOMPARE(items.size(), 10);
    // The location keeps the spelling of the registration, not that of the folder on disk.
    QCOMPARE(items.mid(0, 5), QStringList({"Off", "Demo", "Run/Dsgn", "Yes", "C:\\delphi\\BIN\\"}));
    QCOMPARE(items[5], QString::number(size));
    // The times depend on when the test runs, so they are only required to be there.
    QVERIFY(!items[6].isEmpty() && !items[7].isEmpty() && !items[8].isEmpty());
    // A file just written has a single hard link.
    QCOMPARE(items[9], QStringLiteral("1"));
    QCOMPARE(found.caption(), QStringLiteral("demopkg.dpl"));

    // A file that is missing, a path with an unresolved macro, and a path that exists but is a
    // folder.
    for (const QString& path : {QStringLiteral("C:\\Delphi\\Bin\\Gone.dpl"), QStringLiteral("$(DELPHI)\\Bin\\x.dpl"),
                                QStringLiteral("C:\\Delphi\\Bin")}) {
        const KnownPackageRow row = addKnownPackageItem(mapper, shared, path, "d", StatusLost);
        QCOMPARE(row.subItems().size(), 5);
        QCOMPARE(row.file.type, QStringLiteral("Unknown"));
    }
}

void TestIdeSettings::pageRules()
{
    QVERIFY(loadSelectedEnabled(3, "On"));
    QVERIFY(loadSelectedEnabled(1, "Off"));
    // "Lost" turns it off in any case of letters, and so does a count of 0 whatever the status.
    QVERIFY(!loadSelectedEnabled(3, "Lost"));
    QVERIFY(!loadSelectedEnabled(3, "LOST"));
    QVERIFY(!loadSelectedEnabled(0, "On"));

    TempPrefix t;
    t.writeFile("drive_c/Lib/Pkg.dpl", "x");
    // The result is the path as spelled on disk, though folder and name were given in another
    // case.
    QCOMPARE(knownPackageFile(t.prefix(), "c:\\lib\\", "PKG.DPL").value_or(""), t.path("drive_c/Lib/Pkg.dpl"));
    QVERIFY(!knownPackageFile(t.prefix(), "C:\\", "Lib")); // a folder
    // With an empty name the path would be the folder itself, so it has to be refused as well.
    QVERIFY(!knownPackageFile(t.prefix(), "C:\\Lib\\", ""));
    QVERIFY(!knownPackageFile(t.prefix(), "C:\\Lib\\", "Gone.dpl"));

    // Quotes are added only when the name contains a blank; the next name has none and stays as it
    // is.
    QCOMPARE(quotedFileName("C:\\My Files\\a.dpk"), QStringLiteral("\"C:\\My Files\\a.dpk\""));
    QCOMPARE(quotedFileName("C:\\Files\\a.dpk"), QStringLiteral("C:\\Files\\a.dpk"));
}

void TestIdeSettings::defaultPackageFileName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");
    // The whole text names an existing file, so it is kept and not cut at the blank. The one file
    // the test creates is C:\My Src\Pkg.dpk.
    QTest::newRow("existing file with blank") << "C:\\My Src\\Pkg.dpk"
                                              << "C:\\My Src\\Pkg.dpk";
    // The file is found ignoring case, but the text is stored as typed and not as spelled on disk.
    QTest::newRow("existing, other case") << "c:\\my src\\PKG.DPK"
                                          << "c:\\my src\\PKG.DPK";
    QTest::newRow("quoted from the browse button") << "\"C:\\My Src\\Pkg.dpk\""
                                                   << "C:\\My Src\\Pkg.dpk";
    // No such file exists, so the text is read like a command line: the first word ends at the
    // blank, which leaves "C:\My".
    QTest::newRow("missing file with blank") << "C:\\My Src\\New.dpk"
                                             << "C:\\My";
    // Leading blanks and empty pairs of quotes are skipped until a word begins.
    QTest::newRow("leading blanks and empty quotes") << "  \"\" \"\"C:\\A.dpk"
                                                     << "C:\\A.dpk";
    // Quotes are dropped and protect the blank between them: "a b" stays whole, and the word ends
    // at the unprotected blank before "d".
    QTest::newRow("quotes inside a word") << "C:\\\"a b\"\\c d"
                                          << "C:\\a b\\c";
    // A quote that is not closed protects everything up to the end of the text.
    QTest::newRow("unclosed quote") << "\"C:\\a b"
                                    << "C:\\a b";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blanks only") << "   "
                                 << "";
}

void TestIdeSettings::defaultPackageFileName()
{
    QFETCH(QString, text);
    QFETCH(QString, stored);
    TempPrefix t;
    t.writeFile("drive_c/My Src/Pkg.dpk", "package Pkg;");
    // The test function has the same name and hides the function under test, so the namespace has
    // to be written out.
    QCOMPARE(quillon::defaultPackageFileName(t.prefix(), text), stored);
    const QString unix = QString::fromStdString(t.path("drive_c/My Src/Pkg.dpk"));
    // A Unix path of an existing file is returned unchanged. It contains a blank too, so it would
    // be cut at "My" if the file were not found.
    QCOMPARE(quillon::defaultPackageFileName(t.prefix(), unix), unix);
}

void TestIdeSettings::cliSettings()
{
    TempPrefix t;
    t.writeFile("drive_c/Lib/On.dpl", test::readWholeFile(QUILLON_FIXTURES_DIR "/DemoPkg.dpl"));
    t.writeUserReg(
        fullIdeKeys(TempPrefix::key(kIde + "Known Packages",
                                    {"\"C:\\\\Lib\\\\On.dpl\"=\"Caf\\xe9 \\\"q\\\"\"", "\"C:\\\\Gone.dpl\"=\"g\""}),
                    ""));
    QProcess cli;
    // Starts from the test's own environment, so the program keeps what it needs to run and only
    // the prefix is replaced.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("WINEPREFIX", QString::fromStdString(t.folder()));
    cli.setProcessEnvironment(env);
    cli.start(QUILLON_CLI, {"settings", "--json"});
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 0);
    const QByteArray out = cli.readAllStandardOutput();
    // The output is compared as text, so the spacing and the order of the members are part of what
    // is checked.
    QVERIFY2(out.contains("\"prefix\": \"" + QByteArray::fromStdString(t.folder()) + "\""), out.constData());
    // The text ends at the opening quote of the size, because what follows depends on the file and
    // on when it was written.
    QVERIFY2(out.contains(R"({"name": "On.dpl", "status": "On", "description": "Café \"q\"", "type": "Run/Dsgn", )"
                          R"("shared": "No", "location": "C:\\Lib\\", "size": ")"),
             out.constData());
    // A missing package still has its five file members, as null, so a reader of the JSON finds
    // the same names in each row.
    QVERIFY2(
        out.contains(
            R"({"name": "Gone.dpl", "status": "On", "description": "g", "type": "Unknown", "shared": "No", )"
            R"("location": "C:\\", "size": null, "modified": null, "created": null, "lastAccess": null, "links": null})"),
        out.constData());
    QVERIFY(out.contains(R"("defaultPackage": "C:\\Src\\Def.dpk")"));
    QVERIFY(out.contains(R"("searchPath": "$(DELPHI)\\Lib")"));
    QVERIFY(out.contains(R"("dllOutput": "C:\\Dll")"));
    QVERIFY(out.contains(R"("dcpOutput": "C:\\Dcp")"));
    QVERIFY(out.contains(R"("options": {"ShowPackageDetails": 1, "WarnOnPackageRebuild": 0, "DetailedExceptions": 1, )"
                         R"("FlyOverWatches": 1, "EnableCPU": 0}})"));

    // A QProcess that has finished can be started again and keeps the environment set above.
    cli.start(QUILLON_CLI, {"settings"});
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 0);
    QVERIFY(cli.readAllStandardOutput().contains("Known packages: 2\n"));

    // EnableCPU holds "on", but the message below quotes an empty text: the fill reaches a missing
    // value of Debugging first and stops there.
    t.writeUserReg(
        TempPrefix::key(kIde + "Debugging", {"\"EnableCPU\"=\"on\""}) +
        TempPrefix::key(kIde + "Compiling", {"\"ShowPackageDetails\"=\"1\"", "\"WarnOnPackageRebuild\"=\"1\""}));
    cli.start(QUILLON_CLI, {"settings", "--json"});
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 1);
    QCOMPARE(cli.readAllStandardError(), QByteArray("'' is not a valid integer value.\n"));
    // A failed fill prints no partial JSON, so a program that reads the output cannot take it for
    // a complete answer.
    QVERIFY(cli.readAllStandardOutput().isEmpty());

    // A registry file that cannot be read is named once; what can be read
    // is shown.
    QVERIFY(QFile::remove(QString::fromStdString(t.path("user.reg"))));
    // mkdir needs the name to be free, which is why the file is removed first.
    QVERIFY(QDir().mkdir(QString::fromStdString(t.path("user.reg"))));
    cli.start(QUILLON_CLI, {"settings"});
    QVERIFY(cli.waitForFinished(30000));
    // An unreadable registry file is a message on the error stream and not a failure, unlike the
    // invalid option above, which ends with 1.
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(cli.readAllStandardError(),
             QByteArray::fromStdString("Cannot read the registry file " + t.path("user.reg") + ": it is a folder.\n"));
    QVERIFY(cli.readAllStandardOutput().contains("Known packages: 0\n"));
}

QTEST_GUILESS_MAIN(TestIdeSettings)
#include "tst_idesettings.moc"
