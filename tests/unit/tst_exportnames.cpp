// Export name analysis: the token extractor, the unit, class and member
// listings with their quirks, the meter protocol, the per-load index against
// the plain walk, and the texts shown for damaged export entries.

#include "package/ExportNames.h"
#include "package/ExportText.h"
#include "package/MeterProtocol.h"
#include "package/PackageImage.h"
#include "support/PeBuilder.h"
#include "support/ReferenceListings.h"
#include "util/Codepage.h"
#include "util/ExtractToken.h"
#include "util/LocaleText.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <random>

using namespace quillon;
using namespace quillon::test;

namespace {

// Records what a listing does to its meter: "T5" for Total := 5, "C3" for
// Completed := 3.
class RecordingMeter : public MeterSink {
public:
    // Both overrides append here, so the list keeps the exact order of the calls. A test compares
    // the whole sequence, which catches a missing, doubled or late update as well as a wrong
    // number.
    QStringList calls;
    void setTotal(int total) override { calls << QStringLiteral("T%1").arg(total); }
    void setCompleted(int completed) override { calls << QStringLiteral("C%1").arg(completed); }
};

// Gives the names consecutive ordinals from base in the order passed, which is also the name-table
// order the tests rely on. As the expected dumps show, addresses start at 0x1000 and rise by 16:
// with base 1 the fourth name gets ordinal 4 and address 4096 + 3 * 16 = 4144.
ExportNameList tableOf(const std::vector<std::string>& names, uint32_t base = 1)
{
    ExportNameList t(base);
    for (const std::string& n : names)
        t.add(n);
    return t;
}

// Takes just the visible texts, in list order, for tests that check which entries appear and where
// but not the records behind them.
QStringList texts(const NameListing& l)
{
    QStringList out;
    for (const NameItem& i : l.items)
        out << i.text;
    return out;
}

QStringList texts(const MemberListing& l)
{
    QStringList out;
    for (const MemberItem& i : l.items)
        out << i.text;
    return out;
}

// Every field of a member listing in one comparable text.
QStringList dump(const MemberListing& l)
{
    // The panel text comes first, so a comparison covers the count shown as well as the entries.
    QStringList out{l.panelText};
    for (const MemberItem& m : l.items) {
        const MemberInfo& i = m.info;
        // The five names go in through one arg call, which fills %4 to %8 together, so a percent
        // sign in one of them is not taken for the place of the next. The bytes are read as
        // Latin-1, one character per byte, which keeps different bytes different. The flag prints
        // as 1 or 0.
        out << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
                   .arg(m.text)
                   .arg(i.ordinal)
                   .arg(i.address)
                   .arg(QString::fromLatin1(i.methodName.c_str()), QString::fromLatin1(i.exportName.c_str()),
                        QString::fromLatin1(i.unitName.c_str()), QString::fromLatin1(i.className.c_str()),
                        QString::fromLatin1(i.suffix.c_str()))
                   .arg(i.addressOk);
    }
    return out;
}

QStringList dump(const NameListing& l)
{
    QStringList out{l.panelText};
    // Joins the shown text with the stored name, so a listing that shows the right word over the
    // wrong bytes still fails.
    for (const NameItem& i : l.items)
        out << i.text + u'|' + QString::fromLatin1(i.name.c_str());
    return out;
}

// The list a sorted list box holds after adding entries one by one, each
// where a binary search puts it: after the entries that compare equal. Each
// entry is "text|tag", the tag telling equal texts apart.
QStringList addedOneByOne(const QList<std::pair<QString, QString>>& adds)
{
    QList<std::pair<QString, QString>> list;
    for (const auto& add : adds) {
        // upper_bound finds the first entry that sorts after the new text, so an equal entry
        // already there stays in front. Adding Over()|a and then Over()|b gives a before b;
        // lower_bound would turn them round. The search is valid because each insertion leaves the
        // list sorted.
        const auto at = std::upper_bound(list.begin(), list.end(), add.first, [](const QString& t, const auto& e) {
            return compareTextIgnoringCase(t, e.first) < 0;
        });
        list.insert(at, add);
    }
    QStringList out;
    for (const auto& e : list)
        out << e.first + u'|' + e.second;
    return out;
}

// Sets the locale of the text comparisons for one test and puts the user's
// back after it.
struct TextLocaleGuard {
    // QCOMPARE and QVERIFY leave a test function by return when they fail. The destructor still
    // runs then, so a failed row does not leave its locale behind for the next tests.
    explicit TextLocaleGuard(const QLocale& locale) { setTextLocale(locale); }
    ~TextLocaleGuard() { setTextLocale(QLocale()); }
};

// The worked example of the name analysis.
const std::vector<std::string> kShapes = {
    "Shapes..TCircle@a",       "Shapes..TSquare@b",     "Shapes.Area@c",
    "Shapes.TCircle.Create@d", "Shapes.TCircle.Draw@e", "Tools.Reset@f",
};

} // namespace

// Qt Test calls the private slots as tests in the order declared here. A slot ending in _data is
// not a test itself: it fills the rows for the slot named without that ending, which then runs
// once per row.
class TestExportNames : public QObject {
    Q_OBJECT
private slots:
    void extractToken_data();
    void extractToken();
    void sevenParameterForm();

    void pureUnits();
    void workedExample();
    void prefixQuirkAndUnmergedClasses();
    void memberListingRules();
    void memberOrderKeepsRecords();
    void memberDetailLines();
    void listsSortLikeOneByOneAdds_data();
    void listsSortLikeOneByOneAdds();

    void meterProtocol_data();
    void meterProtocol();
    void memberMeterSkipsEmptyClassParts();

    void indexMatchesPlainWalk_data();
    void indexMatchesPlainWalk();
    void indexMatchesPlainWalkOnPackage();

    void damagedEntries();
};

void TestExportNames::extractToken_data()
{
    // Positions count from 1 in both from and endPos, and a marker or delimiter of '\0' stands for
    // none. endPos is where the scan stopped: on the delimiter, at the limit, or one past the last
    // byte when the text ran out.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<char>("marker");
    QTest::addColumn<char>("delimiter");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("maxLen");
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<int>("endPos");

    const QByteArray draw = "Shapes.TCircle.Draw@e";
    // These four rows form one chain, each from being the endPos before it. In this 21-byte text
    // the dots are at 7 and 15 and the "@" at 20, so a call starts on the previous delimiter,
    // takes it as its marker and reads on behind it. The tail ends at 22, one past the end.
    QTest::newRow("unit part") << draw << '\0' << '.' << 1 << 0 << QByteArray("Shapes") << 7;
    QTest::newRow("class part") << draw << '.' << '.' << 7 << 0 << QByteArray("TCircle") << 15;
    QTest::newRow("member part") << draw << '.' << '@' << 15 << 0 << QByteArray("Draw") << 20;
    QTest::newRow("tail") << draw << '@' << '\0' << 20 << 0 << QByteArray("e") << 22;
    QTest::newRow("routine unit") << QByteArray("Shapes.Area") << '\0' << '.' << 1 << 0 << QByteArray("Shapes") << 7;
    QTest::newRow("routine to end") << QByteArray("Shapes.Area") << '.' << '.' << 7 << 0 << QByteArray("Area") << 12;
    // Here from is 7 in a text of 6 bytes, one past its end. The chain hands on such a position
    // when an earlier part used up the text, so the call has to give an empty token and leave the
    // position where it is.
    QTest::newRow("from at end, marker absent") << QByteArray("Shapes") << '@' << '\0' << 7 << 0 << QByteArray() << 7;
    QTest::newRow("no @: whole text") << QByteArray("TCircle") << '\0' << '@' << 1 << 0 << QByteArray("TCircle") << 8;
    QTest::newRow("empty text") << QByteArray() << '\0' << '.' << 1 << 0 << QByteArray() << 1;
    // An empty token ends on the delimiter itself, so endPos equals from. The same arguments again
    // would make no progress; going on needs the delimiter as the next marker.
    QTest::newRow("delimiter right at start") << QByteArray(".x") << '\0' << '.' << 1 << 0 << QByteArray() << 1;
    // The marker need not stand at from: the scan passes over "ab", finds "." at 3 and starts the
    // token at 4.
    QTest::newRow("marker found further on") << QByteArray("ab.cd") << '.' << '\0' << 1 << 0 << QByteArray("cd") << 6;
    QTest::newRow("marker ignores ASCII case") << QByteArray("xAy") << 'a' << '\0' << 1 << 0 << QByteArray("y") << 4;
    // Without the marker the token starts at from instead of coming out empty: from 2 in "abc"
    // gives "bc".
    QTest::newRow("marker absent: from From") << QByteArray("abc") << '.' << '\0' << 2 << 0 << QByteArray("bc") << 4;
    // The limit counts bytes beginning at from: 3 bytes from 2 cover positions 2 to 4, so the
    // token is "bcd" and endPos is 5, as if a delimiter stood there.
    QTest::newRow("limit runs out") << QByteArray("abcdef") << '\0' << '.' << 2 << 3 << QByteArray("bcd") << 5;
    QTest::newRow("delimiter before limit") << QByteArray("a.cdef") << '\0' << '.' << 1 << 3 << QByteArray("a") << 2;
    // The limit has no effect without a delimiter: the 3 is left aside and the six bytes come
    // back, ending at 7.
    QTest::newRow("limit needs a delimiter")
        << QByteArray("abcdef") << '\0' << '\0' << 1 << 3 << QByteArray("abcdef") << 7;
    QTest::newRow("limit beyond length ignored")
        << QByteArray("abc") << '\0' << '.' << 1 << 9 << QByteArray("abc") << 4;
    // The limit bounds the search for the marker as well. Two bytes from 1 end at position 3,
    // where the first "." stands, so no token starts behind it and endPos stays at the limit.
    QTest::newRow("marker past the limit") << QByteArray("ab.cd.ef") << '.' << '.' << 1 << 2 << QByteArray() << 3;
    // A from outside the text comes back unchanged as endPos with an empty token, here 10 and in
    // the next row 0. It is not pulled back into range.
    QTest::newRow("from far beyond the end") << QByteArray("abc") << '.' << '.' << 10 << 0 << QByteArray() << 10;
    QTest::newRow("from before the text") << QByteArray("abc") << '\0' << '.' << 0 << 0 << QByteArray() << 0;
}

void TestExportNames::extractToken()
{
    QFETCH(QByteArray, text);
    QFETCH(char, marker);
    QFETCH(char, delimiter);
    QFETCH(int, from);
    QFETCH(int, maxLen);
    QFETCH(QByteArray, token);
    QFETCH(int, endPos);
    // The view carries an explicit size, so the function is held to the length of the text and not
    // to a NUL behind it.
    const TokenSpan r =
        extractTokenView(std::string_view(text.constData(), size_t(text.size())), marker, delimiter, from, maxLen);
    QCOMPARE(QByteArray(r.token.data(), qsizetype(r.token.size())), token);
    QCOMPARE(r.endPos, endPos);
}

void TestExportNames::sevenParameterForm()
{
    // Chained calls, each From the previous EndPos, as the member listing
    // splits a name whose member part holds a ".".
    const std::string name = "DemoEdit.TDemoEdit.Text.Get@qqrv";
    // This variable is passed both as the start and as the result, so each call continues where
    // the last one stopped. It runs 1, 9, 19, 28 and finally 33, for a name of 32 bytes.
    int endPos = 0;
    std::string unit, cls, method, tail;
    // The namespace is spelled out because the class has a slot of the same name, which would hide
    // the free function inside this member.
    quillon::extractToken(name, '\0', '.', 1, 0, endPos, unit);
    quillon::extractToken(name, '.', '.', endPos, 0, endPos, cls);
    // The delimiter is "@" and not ".", which is why the dot in "Text.Get" stays in the member
    // part.
    quillon::extractToken(name, '.', '@', endPos, 0, endPos, method);
    quillon::extractToken(name, '@', '\0', endPos, 0, endPos, tail);
    QCOMPARE(unit, "DemoEdit");
    QCOMPARE(cls, "TDemoEdit");
    QCOMPARE(method, "Text.Get");
    QCOMPARE(tail, "qqrv");
    QCOMPARE(endPos, int(name.size()) + 1);
}

void TestExportNames::pureUnits()
{
    // Each pair is a unit name and its flags. A unit is left out when bit 0x01 is set, as in 0x01
    // and 0x03, or when its whole name is SysInit in any case. The 0x04 of alpha does not drop it,
    // and SysInitX is a different name.
    const NameListing l = listPureUnits({{"Zeta", 0},
                                         {"DemoPkg", 0x01}, // main unit
                                         {"sysinit", 0},
                                         {"SYSINIT", 0x02},
                                         {"SysInitX", 0},
                                         {"alpha", 0x04},
                                         {"Beta", 0},
                                         {"Main2", 0x03}});
    // The order ignores case: by bytes "Beta" and "Zeta" would come before "alpha".
    QCOMPARE(texts(l), QStringList({"alpha", "Beta", "SysInitX", "Zeta"}));
    QCOMPARE(l.panelText, "Units: 4");
    QCOMPARE(listPureUnits({}).panelText, "Units: 0");
}

void TestExportNames::workedExample()
{
    const ExportNameList t = tableOf(kShapes, 1);
    QVERIFY(reference::hasClassMembers(t, "Shapes", "TCircle"));
    // TSquare is declared by "Shapes..TSquare@b", but no name begins with "Shapes.TSquare", so it
    // has no members. For the same reason the class listing below shows one class and not two.
    QVERIFY(!reference::hasClassMembers(t, "Shapes", "TSquare"));
    QVERIFY(!reference::hasClassMembers(t, "shapes", "TCircle")); // byte for byte

    const NameListing classes = reference::listClasses(t, "Shapes", nullptr);
    QCOMPARE(dump(classes), QStringList({"Classes: 1", "TCircle|TCircle"}));
    // Tools has a plain routine, "Tools.Reset@f", and no name with the double dot that declares a
    // class.
    QCOMPARE(reference::listClasses(t, "Tools", nullptr).panelText, "Classes: 0");

    // Ordinal and address come from the place in the name table, not from the place in the list:
    // Create is listed first but is the fourth name, so it shows 4 and 4144.
    const MemberListing members = reference::listMembers(t, "Shapes", "TCircle", nullptr);
    QCOMPARE(dump(members),
             QStringList({"Member Functions: 2", "Create()|4|4144|Create|Shapes.TCircle.Create@d|Shapes|TCircle|d|1",
                          "Draw()|5|4160|Draw|Shapes.TCircle.Draw@e|Shapes|TCircle|e|1"}));
    QCOMPARE(reference::listMembers(t, "Shapes", "TSquare", nullptr).panelText, "Member Functions: 0");
}

void TestExportNames::prefixQuirkAndUnmergedClasses()
{
    const ExportNameList t = tableOf({
        "U..TShape@x",        // no members of its own ...
        "U.TShapeList.Add@y", // ... but this name begins with U.TShape
        "U..TShapeList@z",
        "U..TA@1",
        "U..TA@2", // the same class declared twice: listed twice
        "U.TA.M",
        "U..", // an empty class: U. begins every name of U
        "U..TNone",
    });
    // The class test asks whether some name begins with unit, dot and class, and does not look at
    // what follows. Six declarations stand in the table and five are listed, because no name
    // begins with "U.TNone".
    QCOMPARE(texts(reference::listClasses(t, "U", nullptr)), QStringList({"", "TA", "TA", "TShape", "TShapeList"}));
    QCOMPARE(reference::listClasses(t, "U", nullptr).panelText, "Classes: 5");
    // The member listing compares the class part exactly.
    QCOMPARE(texts(reference::listMembers(t, "U", "TShape", nullptr)), QStringList());
    // Add belongs to TShapeList alone. The prefix that kept TShape in the class list does not lend
    // it this member.
    QCOMPARE(texts(reference::listMembers(t, "U", "TShapeList", nullptr)), QStringList({"Add()"}));
}

void TestExportNames::memberListingRules()
{
    const ExportNameList t = tableOf({
        "Shapes.TCircle.Draw",       // no "@": empty suffix
        "shapes.TCircle.Fill@f",     // unit part compared ignoring case
        "Shapes.tcircle.Hide@h",     // class part compared exactly
        "Shapes.TCircle.Text.Get@g", // a member part with a "."
        "Shapes.TCircle",            // no member part: an empty member
        "Other.TCircle.Move@m",
    });
    // Four of the six names are listed: Hide drops out by the case of its class part and Move by
    // its unit.
    const MemberListing l = reference::listMembers(t, "Shapes", "TCircle", nullptr);
    // The record keeps the unit as the name spells it, so Fill reports "shapes" although "Shapes"
    // was asked for. The empty member shows as "()" and sorts first.
    QCOMPARE(dump(l), QStringList({"Member Functions: 4", "()|5|4160||Shapes.TCircle|Shapes|TCircle||1",
                                   "Draw()|1|4096|Draw|Shapes.TCircle.Draw|Shapes|TCircle||1",
                                   "Fill()|2|4112|Fill|shapes.TCircle.Fill@f|shapes|TCircle|f|1",
                                   "Text.Get()|4|4144|Text.Get|Shapes.TCircle.Text.Get@g|Shapes|TCircle|g|1"}));
}

void TestExportNames::memberOrderKeepsRecords()
{
    // Read SetX first, then Setup: the sorted list shows Setup() first, and
    // each entry keeps the record made for it. Equal entries keep their
    // name-table order.
    const ExportNameList t = tableOf({"U.C.SetX@1", "U.C.Setup@2", "U.C.Over@a", "U.C.Over@b", "U.C.setx@3"});
    const MemberListing l = reference::listMembers(t, "U", "C", nullptr);
    // Ignoring case, "setup" comes before "setx" because u precedes x, while by bytes the capital
    // X would put "SetX" first. SetX and setx compare equal, so SetX, the earlier one in the
    // table, leads.
    QCOMPARE(texts(l), QStringList({"Over()", "Over()", "Setup()", "SetX()", "setx()"}));
    QCOMPARE(l.items[0].info.suffix, "a");
    QCOMPARE(l.items[1].info.suffix, "b");
    // A sort that moved the texts without their records would show Setup() over the data of SetX,
    // the first name read.
    QCOMPARE(l.items[2].info.exportName, "U.C.Setup@2");
    QCOMPARE(l.items[3].info.exportName, "U.C.SetX@1");
    QCOMPARE(l.items[4].info.exportName, "U.C.setx@3");
}

void TestExportNames::listsSortLikeOneByOneAdds_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("byteOrder");
    // Six locales in two name orders make twelve rows. The order matters because equal texts keep
    // it, so a sort that is right just for presorted names shows up in the shuffled rows.
    for (const char* locale : {"C", "en_US", "de_DE", "sv_SE", "tr_TR", "da_DK"}) {
        QTest::addRow("%s, names in byte order", locale) << locale << true;
        QTest::addRow("%s, names shuffled", locale) << locale << false;
    }
}

void TestExportNames::listsSortLikeOneByOneAdds()
{
    QFETCH(QString, locale);
    QFETCH(bool, byteOrder);
    // The braces make this an object; with parentheses the line would declare a function that
    // takes a QLocale.
    const TextLocaleGuard guard{QLocale(locale)};
    // Words that sort differently by bytes, ignoring case and by locale:
    // case variants, repeats, Windows-1252 letters with marks (the Swedish
    // and Danish ones sort after z there), dotted and dotless i, digits,
    // punctuation, a soft hyphen (ignored by collation, so "ab" and "a-b"
    // with it compare equal there and are told apart by case folding) and
    // the empty word.
    const std::vector<std::string> words = {
        "Set",
        "set",
        "SET",
        "SetX",
        "setx",
        "Setup",
        "a",
        "A",
        "ab",
        "aB",
        "a\xAD"
        "b",
        "\xC4"
        "b",
        "\xE4"
        "b",
        "\xC5r",
        "\xE5r",
        "\xD6l",
        "\xF6l",
        "zz",
        "Zz",
        "I",
        "i",
        "Ii",
        "iI",
        "a9",
        "a10",
        "A9",
        "_x",
        "x_y",
        "x-y",
        "xy",
        "",
        "\xDF",
        "ss",
        "SS",
        "\xC6",
        "ae",
        "AE",
        "Get.X",
        "get.x",
    };
    // The seed is built from the row's locale and order and not drawn at run time, so a failing
    // row gets the same names again.
    std::mt19937 rng(uint32_t(qHash(locale)) ^ (byteOrder ? 1u : 2u));
    std::vector<std::string> names;
    for (int k = 0; k < 700; ++k) {
        // About one word in three gets a second word behind it. With so few words many texts
        // repeat or share a beginning, which is what the order of equal entries needs.
        const std::string word = words[rng() % words.size()] + (rng() % 3 ? "" : words[rng() % words.size()]);
        // The running number behind "@" keeps names with the same word distinct and later serves
        // as their tag.
        const std::string tail = "@" + std::to_string(k);
        switch (rng() % 3) {
        case 0:
            names.push_back("U.C." + word + tail);
            break;
        case 1:
            // The unit part differs from case 0 in case alone, so these members belong in the same
            // list as those of "U".
            names.push_back("u.C." + word + tail);
            break;
        default:
            // A class declaration; the class is listed when it has a member.
            names.push_back("U.." + word + tail);
            // About half the declarations get a member name without "@". With an empty word that
            // name becomes "U..M", which is itself a declaration, of a class M.
            if (rng() % 2)
                names.push_back("U." + word + ".M");
            break;
        }
    }
    // Byte order puts capitals before small letters and bytes such as 0xC4 after z, so even the
    // sorted rows hand the listings names that are not yet in text order.
    if (byteOrder)
        std::sort(names.begin(), names.end());
    else
        std::shuffle(names.begin(), names.end(), rng);
    const ExportNameList t = tableOf(names);
    const ExportNameIndex index(t);

    // What one-by-one adds in name-table order give.
    QList<std::pair<QString, QString>> memberAdds, classAdds;
    std::vector<ContainedUnit> units;
    QList<std::pair<QString, QString>> unitAdds;
    for (const std::string& name : names) {
        // The names ending in ".M" have no "@": at is npos, at + 1 wraps to 0 and the tag becomes
        // the whole name, which is then not used.
        const size_t at = name.rfind('@');
        const QString tag = QString::fromLatin1(name.substr(at + 1));
        if (name.starts_with("U..")) {
            // In "U..Set@5" the "@" is at 6, so 3 bytes from 3 give "Set". For "U..M", which has
            // no "@", the count is still huge and substr takes the rest, "M".
            const std::string cls = name.substr(3, at - 3);
            // A class is listed just when it passes the member test with its loose prefix, so the
            // plain walk's own test decides what is expected here.
            if (reference::hasClassMembers(t, "U", cls))
                classAdds.append({fromAnsi(cls), fromAnsi(cls)});
        } else if (at != std::string::npos) {
            // "U.C." and "u.C." are both 4 bytes long, so one offset fits both: "u.C.Set@12" has
            // its "@" at 7 and gives "Set".
            const std::string member = name.substr(4, at - 4);
            memberAdds.append({fromAnsi(member) + QStringLiteral("()"), tag});
            // With flags 0 and no word that spells SysInit, listPureUnits has no reason to drop a
            // unit, so the expected list can take them as they are.
            units.push_back({member, 0});
            unitAdds.append({fromAnsi(member), tag});
        }
    }
    // About two thirds of the 700 draws are members, near 467. The check keeps the comparisons
    // below from passing on short lists if the generator goes wrong.
    QVERIFY(memberAdds.size() > 300);

    // The suffix is what follows the "@", that is the running number, and so matches the tag put
    // into memberAdds.
    const auto memberList = [](const MemberListing& l) {
        QStringList out;
        for (const MemberItem& m : l.items)
            out << m.text + u'|' + QString::fromLatin1(m.info.suffix.c_str());
        return out;
    };
    const QStringList members = addedOneByOne(memberAdds);
    // Walk and index are each held against the one-by-one list and not just against each other, so
    // an error they share would show too.
    QCOMPARE(memberList(reference::listMembers(t, "U", "C", nullptr)), members);
    QCOMPARE(memberList(index.listMembers("U", "C", nullptr)), members);

    const auto nameList = [](const NameListing& l) {
        QStringList out;
        for (const NameItem& i : l.items)
            out << i.text + u'|' + fromAnsi(i.name);
        return out;
    };
    const QStringList classes = addedOneByOne(classAdds);
    QCOMPARE(nameList(reference::listClasses(t, "U", nullptr)), classes);
    QCOMPARE(nameList(index.listClasses("U", nullptr)), classes);

    // The unit list, with the unit bytes standing in for the tag; the tags
    // of the reference are replaced the same way.
    QStringList unitsExpected;
    // section takes the part before the first "|", and no word contains one. Units spelled alike
    // cannot be told apart this way, but variants such as Set and SET can.
    for (const QString& e : addedOneByOne(unitAdds))
        unitsExpected << e.section(u'|', 0, 0) + u'|' + e.section(u'|', 0, 0);
    QCOMPARE(nameList(listPureUnits(units)), unitsExpected);
}

void TestExportNames::memberDetailLines()
{
    MemberInfo info;
    info.ordinal = 5;
    info.address = 0x2A40;
    info.methodName = "Draw";
    info.exportName = "Shapes.TCircle.Draw@e";
    info.unitName = "Shapes";
    info.className = "TCircle";
    info.suffix = "e";
    // The block opens with an empty line. The ordinal is decimal, the address hexadecimal behind a
    // "$".
    QCOMPARE(quillon::memberDetailLines(info),
             QStringList({"", "*** Shapes.TCircle.Draw()", "- Exp. Ord. :5", "- Address   :$2A40",
                          "- Exp. Name :Shapes.TCircle.Draw@e", "- Unit      :Shapes", "- Class     :TCircle",
                          "- Method    :Draw()"}));
    // Addresses are padded to four digits but not cut to them: 0x40 gives $0040, and 0x1A2B0 below
    // keeps its five.
    info.address = 0x40;
    QCOMPARE(quillon::memberDetailLines(info)[3], "- Address   :$0040");
    info.address = 0x1A2B0;
    QCOMPARE(quillon::memberDetailLines(info)[3], "- Address   :$1A2B0");
    // The address field still holds 0x1A2B0 here, so the flag alone has to decide that no number
    // is shown.
    info.addressOk = false;
    QCOMPARE(quillon::memberDetailLines(info)[3], "- Address   :<outside address table>");
}

void TestExportNames::meterProtocol_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QStringList>("calls");
    // A listing first sends C0 and the total, and at the end the total as completed. With no names
    // nothing comes between, so the second C0 is the closing call.
    QTest::newRow("none") << 0 << QStringList({"C0", "T0", "C0"});
    // The step is n / 8 in whole numbers. 5 / 8 is 0, which means no updates on the way, and such
    // a step must not be used as a divisor.
    QTest::newRow("below eight: no step") << 5 << QStringList({"C0", "T5", "C5"});
    // 100 / 8 gives step 12. Updates fall on the entry indexes 0, 12, 24 and so on to 96, nine in
    // number, and the closing C100 follows.
    QTest::newRow("step 12") << 100
                             << QStringList({"C0", "T100", "C0", "C12", "C24", "C36", "C48", "C60", "C72", "C84", "C96",
                                             "C100"});
    QTest::newRow("step 1") << 8 << QStringList({"C0", "T8", "C0", "C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8"});
}

void TestExportNames::meterProtocol()
{
    QFETCH(int, n);
    QFETCH(QStringList, calls);
    // The names are alike and have a unit, a class and a member part, so the member listing has no
    // reason to skip an update and both kinds of listing can share one expectation.
    std::vector<std::string> names(static_cast<size_t>(n), "U.C.M");
    const ExportNameList t = tableOf(names);
    const ExportNameIndex index(t);
    // Every listing over the name table, both ways, drives its meter alike.
    for (int way = 0; way < 4; ++way) {
        RecordingMeter m;
        switch (way) {
        case 0:
            reference::listClasses(t, "U", &m);
            break;
        case 1:
            index.listClasses("U", &m);
            break;
        case 2:
            reference::listMembers(t, "U", "C", &m);
            break;
        case 3:
            index.listMembers("U", "C", &m);
            break;
        }
        QCOMPARE(m.calls, calls);
    }
}

void TestExportNames::memberMeterSkipsEmptyClassParts()
{
    // N = 16, step 2: the names at 2 and 4 have no class part, so their
    // updates are skipped by the member listing, not by the class listing.
    std::vector<std::string> names(16, "U.C.M");
    names[2] = "U..C";
    names[4] = "NoDot";
    const ExportNameList t = tableOf(names);
    RecordingMeter members, classes;
    reference::listMembers(t, "U", "C", &members);
    reference::listClasses(t, "U", &classes);
    // The updates lost are those at indexes 2 and 4. C0 comes from the first name, and C16 is the
    // closing call, since the last step index is 14.
    QCOMPARE(members.calls, QStringList({"C0", "T16", "C0", "C6", "C8", "C10", "C12", "C14", "C16"}));
    QCOMPARE(classes.calls, QStringList({"C0", "T16", "C0", "C2", "C4", "C6", "C8", "C10", "C12", "C14", "C16"}));
}

void TestExportNames::indexMatchesPlainWalk_data()
{
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<bool>("sorted");
    // The seeds are fixed and named in the row, so a failing row can be run again alone with the
    // same names.
    for (unsigned seed = 1; seed <= 12; ++seed) {
        QTest::addRow("unsorted %u", seed) << seed << false;
        QTest::addRow("sorted %u", seed) << seed << true;
    }
}

void TestExportNames::indexMatchesPlainWalk()
{
    QFETCH(unsigned, seed);
    QFETCH(bool, sorted);
    // Names from a small vocabulary, so that prefixes, case variants,
    // repeated and oddly shaped names meet often. "\xC4"/"\xE4" are A and a
    // with diaeresis in Windows-1252.
    const std::vector<std::string> units = {"U", "u", "Ub", "V", "\xC4", "\xE4", ""};
    // "T", "TX" and "TXY" begin one another, which feeds the loose class test, and "Tx" differs
    // from "TX" in case alone. A name built with "T.Y" is split as class T with a member part that
    // starts with Y.
    const std::vector<std::string> classes = {"T", "TX", "Tx", "TXY", "", "T.Y"};
    const std::vector<std::string> members = {"M", "m", "Set", "SetX", "Setup", "Get.X", ""};
    // "@b@c" holds a second "@" and "@x.y" a dot behind the sign, so the index has to cut a name
    // at the same places as the plain walk.
    const std::vector<std::string> tails = {"", "@a", "@b@c", "@", "@x.y"};
    std::mt19937 rng(seed);
    auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
    std::vector<std::string> names;
    // The count runs from 0 to 399, so a seed may also try a short or an empty table.
    const size_t count = rng() % 400;
    for (size_t k = 0; k < count; ++k) {
        switch (rng() % 8) {
        case 0:
            names.push_back(pick(units) + ".." + pick(classes) + pick(tails));
            break;
        case 1:
        case 2:
        case 3:
            names.push_back(pick(units) + "." + pick(classes) + "." + pick(members) + pick(tails));
            break;
        case 4:
            names.push_back(pick(units) + "." + pick(members) + pick(tails));
            break;
        case 5:
            names.push_back(pick(units) + "." + pick(classes));
            break;
        case 6:
            names.push_back(pick(members) + pick(tails));
            break;
        default:
            // These shapes have empty parts, dots alone or the "@" in front.
            names.push_back(pick({"", ".", "..", "...", "U...", "U..T..", "@U.T.M"}));
            break;
        }
    }
    if (sorted)
        std::sort(names.begin(), names.end());
    ExportNameList t(7);
    // Ordinals and addresses are drawn at random here instead of following the position, and the
    // last argument is false for about one entry in sixteen. An index that handed out a
    // neighbour's record would therefore show in the dump.
    for (size_t k = 0; k < names.size(); ++k)
        t.add(names[k], static_cast<uint32_t>(rng() % 600), static_cast<uint32_t>(rng()), rng() % 16 != 0);
    const ExportNameIndex index(t);

    std::vector<std::string> queryUnits = units;
    // No generated name spells its unit "UB", though many have "Ub", so this query finds something
    // only where the unit is compared ignoring case.
    queryUnits.push_back("UB");
    for (const std::string& u : queryUnits) {
        RecordingMeter plainMeter, indexMeter;
        QCOMPARE(dump(index.listClasses(u, &indexMeter)), dump(reference::listClasses(t, u, &plainMeter)));
        // The progress calls must match in number and order too, so a caller sees the same meter
        // whichever way the listing is made.
        QCOMPARE(indexMeter.calls, plainMeter.calls);
        for (const std::string& c : classes) {
            // The class test is compared for each pair of unit and class, including classes that
            // no name declares and the class listing would not reach.
            QCOMPARE(index.hasClassMembers(u, c), reference::hasClassMembers(t, u, c));
            RecordingMeter pm, im;
            QCOMPARE(dump(index.listMembers(u, c, &im)), dump(reference::listMembers(t, u, c, &pm)));
            QCOMPARE(im.calls, pm.calls);
        }
    }
}

void TestExportNames::indexMatchesPlainWalkOnPackage()
{
    // A generated package read through the module, in the linker's sorted
    // order and in the order the names were added.
    BigPackageOptions options;
    options.units = 6;
    options.classesPerUnit = 4;
    options.membersPerClass = 5;
    options.routinesPerUnit = 3;
    options.containedUnits = 10;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (bool keepOrder : {false, true}) {
        // Built anew for each pass because the swap below changes the bytes in place.
        BigPackage big = makeBigPackage(options);
        if (keepOrder) {
            // Swap two name pointers (and their ordinals) so the table is
            // not sorted any more.
            const PeLayout& L = big.file.layout;
            // Name pointers are 32-bit entries, so entry 3 is at byte 12 of the table and entry 40
            // at byte 160. The first value is held in a while the second is written over it.
            const uint32_t a = big.file.get32(L.namePointerTable + 4 * 3);
            big.file.put32(L.namePointerTable + 4 * 3, big.file.get32(L.namePointerTable + 4 * 40));
            big.file.put32(L.namePointerTable + 4 * 40, a);
        }
        // The flag fills %1 as 0 or 1, so the two passes write Big0.dpl and Big1.dpl.
        const std::string path = dir.filePath(QStringLiteral("Big%1.dpl").arg(keepOrder)).toStdString();
        big.file.writeTo(path);
        PackageImage module = std::move(*PackageImage::open(path));
        module.readExportDirectory();
        QCOMPARE(module.exportCount(), big.namedExports);
        const ModuleExportNames table(module);
        const ExportNameIndex index(table);
        // "unit003" is a case variant of a generated unit and Unit999 lies beyond the six units,
        // so the index must agree with the walk on those as well.
        for (const char* u : {"Unit000", "Unit005", "unit003", "Unit999"}) {
            const NameListing cls = reference::listClasses(table, u, nullptr);
            QCOMPARE(dump(index.listClasses(u, nullptr)), dump(cls));
            // Each class is asked of each unit, so pairs such as Unit000 with TClass005_03 compare
            // the answers for a class of another unit.
            for (const char* c : {"TClass000_00", "TClass005_03", "TClass003_01"})
                QCOMPARE(dump(index.listMembers(u, c, nullptr)), dump(reference::listMembers(table, u, c, nullptr)));
        }
        // Two empty listings would also match each other, so these lines tie the plain walk to the
        // options: 4 classes in a unit and 5 members in a class. The swap moves names but removes
        // none, so the counts hold in both passes.
        QCOMPARE(reference::listClasses(table, "Unit002", nullptr).items.size(), size_t(4));
        QCOMPARE(reference::listMembers(table, "Unit002", "TClass002_01", nullptr).items.size(), size_t(5));
    }
}

void TestExportNames::damagedEntries()
{
    // Four healthy names, then each of the first three damaged one way. The
    // name laid out last in the file loses its NUL by a cut of its section.
    PeFile f = PeBuilder()
                   .addExport("Initialize", 1)
                   .addExport("Alpha", 2)
                   .addExport("Beta", 3)
                   .addExport("Zed.Unterminated.Name", 4)
                   .packageInfo(PackageTable{0x40000000, {}, {{"Alpha", 0}}})
                   .build();
    const PeLayout& L = f.layout;
    // The builder sorts the names by bytes, whatever order they were added in. The patches below
    // address entries by these places: 0 is Alpha, 1 is Beta and 3 is the name to be cut.
    QCOMPARE(L.names, std::vector<std::string>({"Alpha", "Beta", "Initialize", "Zed.Unterminated.Name"}));
    // The cut below ends the section just behind this name, so a name laid out after it would be
    // lost as well. This check makes sure there is none.
    QCOMPARE(*std::max_element(L.nameOffsets.begin(), L.nameOffsets.end()), L.nameOffsets[3]);
    f.put32(L.namePointerTable + 4 * 0, 0x7FFFFFF0); // Alpha: outside the image
    // Ordinal entries are 16 bits wide, hence 2 * 1 for entry 1, against 4 bytes for a name
    // pointer.
    f.put16(L.ordinalTable + 2 * 1, 0x7FFF);         // Beta: ordinal index outside the table
    const auto edata = std::find_if(L.sections.begin(), L.sections.end(),
                                    [](const PeLayout::Section& s) { return s.name == ".edata"; });
    QVERIFY(edata != L.sections.end());
    // nameOffsets counts from the start of the file, so adding the length gives the place of the
    // NUL, and taking off the section's file offset gives its place in the section. Used as the
    // size, that keeps the last letter and leaves the NUL out.
    const uint32_t cut = static_cast<uint32_t>(L.nameOffsets[3] + L.names[3].size() - edata->fileOffset);
    f.put32(edata->header + SectionField::VirtualSize, cut);
    QTemporaryDir dir;
    const std::string path = dir.filePath("Damaged.dpl").toStdString();
    f.writeTo(path);

    PackageImage module = std::move(*PackageImage::open(path));
    module.readExportDirectory();
    QCOMPARE(module.exportCount(), 4u);
    // Damage replaces just the column it touches: Alpha keeps its address and ordinal, Beta its
    // name. Beta's ordinal is still the stored index plus the base, although no address slot
    // belongs to it.
    const QStringList expected = {
        QStringLiteral("%1\t%2\t<name at RVA $7FFFFFF0 outside the image>")
            .arg(exportAddressText(module.exportEntry(0)))
            .arg(module.exportEntry(0).ordinal),
        QStringLiteral("<outside address table>\t%1\tBeta").arg(0x7FFF + module.ordinalBase()),
        QStringLiteral("%1\t1\tInitialize").arg(exportAddressText(module.exportEntry(2))),
        QStringLiteral("%1\t4\t<unterminated name: Zed.Unterminated.Name>")
            .arg(exportAddressText(module.exportEntry(3))),
    };
    QStringList shown;
    for (uint32_t i = 0; i < 4; ++i) {
        const ExportEntry e = module.exportEntry(i);
        shown << exportAddressText(e) + u'\t' + exportOrdinalText(e) + u'\t' + exportNameText(e);
    }
    QCOMPARE(shown, expected);

    // A long unterminated name is cut to 64 bytes.
    ExportEntry longName;
    // The entry refers to these bytes and does not own them, so they sit in a variable that
    // outlives the call.
    const std::string bytes(100, 'x');
    longName.name = bytes;
    longName.nameState = ExportNameState::Unterminated;
    // Of the 100 bytes 64 are kept, and the three dots mark the cut. The 21-byte name above was
    // short enough to go without them.
    QCOMPARE(exportNameText(longName), QStringLiteral("<unterminated name: %1...>").arg(QString(64, u'x')));

    // The command-line tool shows the same texts.
    QProcess cli;
    // QUILLON_CLI has to be a string literal known at compile time, because QStringLiteral accepts
    // nothing else. The tool reads the same damaged file in a process of its own.
    cli.start(QStringLiteral(QUILLON_CLI), {"exports", QString::fromStdString(path)});
    // waitForFinished also returns false when the program could not be started or 30 seconds pass,
    // so the exit code is looked at after this check.
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 0);
    // SkipEmptyParts drops the empty piece behind the last line end, so the lines compare directly
    // with the expected list.
    QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts), expected);
    cli.start(QStringLiteral(QUILLON_CLI), {"exports", "--json", QString::fromStdString(path)});
    QVERIFY(cli.waitForFinished(30000));
    const QByteArray json = cli.readAllStandardOutput();
    // In JSON the missing address is null and not the text in angle brackets, while the ordinal
    // stays a number. The search covers Beta's object alone, and QVERIFY2 prints the whole output
    // when it fails.
    QVERIFY2(json.contains(QByteArray("{\"address\": null, \"ordinal\": ") +
                           QByteArray::number(0x7FFF + module.ordinalBase()) +
                           ", \"name\": \"Beta\", \"demangled\": null}"),
             json.constData());
}

// Makes a main with a QCoreApplication, which needs no display and is enough for QProcess. The
// .moc file is included because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestExportNames)
#include "tst_exportnames.moc"
