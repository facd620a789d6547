// Mangled export names of Delphi 4 and later packages in the listings: the
// classes and members the index finds for them, the detail lines of a
// member, and quillon-cli's classes and exports output (its table keeps the
// Delphi 3 package rows beside the mangled ones).

#include "package/ExportNames.h"
#include "package/ExportText.h"
#include "package/PackageImage.h"

#include <QProcess>
#include <QTest>

using namespace quillon;

// Checks how exported names become class and member listings, first on the index itself and then
// through the command-line program. Qt Test pairs a test slot with the slot of the same name
// ending in _data and runs the test once for each row of that table. The index tests build short
// lists of export names and contained units in memory, so they need no package file. The CLI tests
// run the program as a separate process on fixture packages: the classes test compares the full
// output, the exports test looks for single lines. No state is shared between tests.
class TestMangledListings : public QObject {
    Q_OBJECT
private slots:
    void mangledListings_data();
    void mangledListings();
    void mangledMemberDetails();

    void cliClasses_data();
    void cliClasses();
    void cliExports_data();
    void cliExports();
};

void TestMangledListings::mangledListings_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("units"); // contained units; none: a Delphi 3 package
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QStringList>("classes"); // any order
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QStringList>("members"); // any order
    // The first and third names fit both units of the next two rows.
    // @Demo@Net@Sockets@TSocket@Open could be class Sockets.TSocket of Demo.Net or class TSocket
    // of Demo.Net.Sockets, and Resolve could be a member of a class Sockets or a plain routine of
    // the longer unit.
    const QStringList dotted{"@Demo@Net@Sockets@TSocket@Open$qqrv", "@Demo@Net@TNet@Run$qqrv",
                             "@Demo@Net@Sockets@Resolve$qqrv"};
    QTest::newRow("longest unit wins") << dotted << QStringList{"Demo.Net", "Demo.Net.Sockets"} << "Demo.Net.Sockets"
                                       << QStringList{"TSocket"} << "TSocket" << QStringList{"Open()"};
    // The units come in the opposite order, so the choice must not depend on which is listed
    // first.
    QTest::newRow("shorter unit keeps its own") << dotted << QStringList{"Demo.Net.Sockets", "Demo.Net"} << "Demo.Net"
                                                << QStringList{"TNet"} << "TNet" << QStringList{"Run()"};
    // TForm is known from its type information ($xp$) and TApplication from its virtual table, the
    // name ending in @. The variable Application, the field TData.FField and the routine ShowForm
    // make no class, so asking for the members of TData gives an empty list.
    QTest::newRow("type information or virtual table alone make a class")
        << QStringList{"@$xp$11Forms@TForm",   "@Forms@TApplication@",      "@Forms@Application", "@Forms@TData@FField",
                       "@Forms@ShowForm$qqrv", "@Vclx@@PackageUnload$qqrv", "@$xp$13Other@TOther"}
        << QStringList{"Forms", "Vclx", "Other"} << "Forms" << QStringList{"TApplication", "TForm"} << "TData"
        << QStringList{};
    // The special parts $bctr, $bdtr and $beql read as the class's own name, that name with ~, and
    // operator==. In a signature p gives a pointer, rx a const reference and v an empty list; a
    // number is the length of the type name after it, so 12 covers Types@TPoint. The unit is asked
    // for as "forms", so the lookup must ignore case. The virtual table adds no member.
    QTest::newRow("overloads, constructor, destructor, operator")
        << QStringList{"@Forms@TApplication@ActivateHint$qqrrx12Types@TPoint",  "@Forms@TApplication@ActivateHint$qqrv",
                       "@Forms@TApplication@$bctr$qqrp18Classes@TComponent",    "@Forms@TApplication@$bdtr$qqrv",
                       "@Forms@TApplication@$beql$qqrrx18Forms@TApplication$o", "@Forms@TApplication@"}
        << QStringList{"Forms"} << "forms" << QStringList{"TApplication"} << "TApplication"
        << QStringList{"ActivateHint(const Types::TPoint&)", "ActivateHint()", "TApplication(Classes::TComponent*)",
                       "~TApplication()", "operator==(const Forms::TApplication&)"};
    // A nested class is listed beside its outer class, joined by a dot, and listMembers takes that
    // joined name. The method Run alone is enough to make TInner known.
    QTest::newRow("nested class") << QStringList{"@Forms@TOuter@TInner@Run$qqrv", "@Forms@TOuter@"}
                                  << QStringList{"Forms"} << "Forms" << QStringList{"TOuter", "TOuter.TInner"}
                                  << "TOuter.TInner" << QStringList{"Run()"};
    QTest::newRow("unit names are case-folded")
        << QStringList{"@Sysutils@TFoo@Bar$qqri"} << QStringList{"SysUtils"} << "SysUtils" << QStringList{"TFoo"}
        << "TFoo" << QStringList{"Bar(int)"};
    QTest::newRow("unit not contained") << QStringList{"@Classes@TList@Add$qqrpv"} << QStringList{"Forms", "Cls"}
                                        << "Forms" << QStringList{} << "TList" << QStringList{};
    // An unreadable parameter list costs the parameters but not the member. In the second name, 17
    // promises more characters than the 14 of System@AnsiStr, so the type runs past the end.
    QTest::newRow("damaged signature keeps the member")
        << QStringList{"@Forms@TForm@Show$qqrZ", "@Forms@TForm@Hide$qqr17System@AnsiStr"} << QStringList{"Forms"}
        << "Forms" << QStringList{"TForm"} << "TForm" << QStringList{"Show()", "Hide()"};
    // Win64 exports use the Itanium C++ form, where a name part follows its length: 4Demo, 3Net,
    // 7Sockets. Pv and i give void* and int. _ZTI marks type information, enough to list TServer,
    // while Init sits directly in the unit and makes no class.
    QTest::newRow("Win64 names") << QStringList{"_ZN4Demo3Net7Sockets11TDemoSocket4SendEPvi",
                                                "_ZTIN4Demo3Net7Sockets7TServerE", "_ZN4Demo3Net7Sockets4InitEv"}
                                 << QStringList{"Demo.Net.Sockets"} << "Demo.Net.Sockets"
                                 << QStringList{"TDemoSocket", "TServer"} << "TDemoSocket"
                                 << QStringList{"Send(void*, int)"};
    QTest::newRow("beside Delphi 3 names")
        << QStringList{"Forms..TForm", "Forms.TForm.Show@qqrv", "@Forms@TForm@Close$qqrv"} << QStringList{"Forms"}
        << "Forms" << QStringList{"TForm"} << "TForm" << QStringList{"Show()", "Close()"};
    // An empty unit list marks a Delphi 3 package, so unlike in the row above Close must not
    // appear, and TMangled must not become a class.
    QTest::newRow("Delphi 3 package reads none as mangled")
        << QStringList{"Forms..TForm", "Forms.TForm.Show@qqrv", "@Forms@TForm@Close$qqrv", "@Forms@TMangled@"}
        << QStringList{} << "Forms" << QStringList{"TForm"} << "TForm" << QStringList{"Show()"};
}

void TestMangledListings::mangledListings()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, units);
    QFETCH(QString, unit);
    QFETCH(QStringList, classes);
    QFETCH(QString, cls);
    QFETCH(QStringList, members);
    ExportNameList table;
    for (const QString& n : names)
        table.add(n.toStdString());
    std::vector<ContainedUnit> contained;
    for (const QString& u : units)
        contained.push_back({u.toStdString(), 0});
    // The index needs both tables: the contained units decide where the unit part of a mangled
    // name ends and the class part begins.
    const ExportNameIndex index(table, contained);
    QStringList shownClasses;
    for (const NameItem& item : index.listClasses(unit.toStdString(), nullptr).items)
        shownClasses << item.text;
    QStringList shownMembers;
    for (const MemberItem& item : index.listMembers(unit.toStdString(), cls.toStdString(), nullptr).items)
        shownMembers << item.text;
    // QCOMPARE on lists depends on order, so both sides are sorted first. The fetched lists are
    // local copies, and the row itself stays as it was.
    shownClasses.sort();
    classes.sort();
    shownMembers.sort();
    members.sort();
    QCOMPARE(shownClasses, classes);
    QCOMPARE(shownMembers, members);
}

// Follows one member from its raw export name to its detail lines. The encoding given to the index
// has to fit the bytes of both the unit name and the export.
void TestMangledListings::mangledMemberDetails()
{
    // A UTF-8 package: the unit's name and the export's bytes are UTF-8.
    const std::string unit = QStringLiteral("Demo.Gr\u00F6\u00DFe").toStdString();
    const std::string name = QStringLiteral("@Demo@Gr\u00F6\u00DFe@TFoo@Bar$qqri").toStdString();
    ExportNameList table;
    // Ordinals follow the order of add() and start at 1, so this entry puts the member at ordinal
    // 2 while it is item 0 of its listing.
    table.add("Initialize");
    table.add(name);
    const ExportNameIndex index(table, {{unit, 0}}, NameEncoding::Utf8);
    QCOMPARE(index.listClasses(unit, nullptr).items.at(0).text, "TFoo");
    const MemberListing members = index.listMembers(unit, "TFoo", nullptr);
    QCOMPARE(members.items.size(), size_t(1));
    QCOMPARE(members.panelText, "Member Functions: 1");
    const MemberInfo& info = members.items[0].info;
    QCOMPARE(info.ordinal, 2);
    QCOMPARE(info.suffix, "qqri");
    // The unit keeps its dot in the heading and the Unit line but is written with :: in the
    // declaration. The first entry is an empty line before the heading.
    QCOMPARE(
        quillon::memberDetailLines(info),
        QStringList({"", QStringLiteral("*** Demo.Gr\u00F6\u00DFe.TFoo.Bar(int)"), "- Exp. Ord. :2",
                     "- Address   :$1010", QStringLiteral("- Exp. Name :@Demo@Gr\u00F6\u00DFe@TFoo@Bar$qqri"),
                     QStringLiteral("- Unit      :Demo.Gr\u00F6\u00DFe"), "- Class     :TFoo", "- Method    :Bar(int)",
                     QStringLiteral("- Decl.     :__fastcall Demo::Gr\u00F6\u00DFe::TFoo::Bar(int)")}));
}

// Exit codes in the rows: 0 for a listing, even an empty one; 1 when the file is no package or the
// unit or class is not in it; 2 for a wrong number of arguments.
void TestMangledListings::cliClasses_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err"); // checked when not empty
    const QString demo = QStringLiteral(QUILLON_FIXTURES_DIR "/DemoPkg.dpl");
    const QString ctl = QStringLiteral(QUILLON_FIXTURES_DIR "/DemoCtl70.bpl");
    const QString net = QStringLiteral(QUILLON_FIXTURES_DIR "/DemoNet160.bpl");
    const QString net64 = QStringLiteral(QUILLON_FIXTURES_DIR "/win64/DemoNet160.bpl");
    QTest::newRow("units") << QStringList{"classes", demo} << 0 << "DemoEdit\nDemoReg\n"
                           << "";
    QTest::newRow("units in Windows-1252") << QStringList{"classes", QStringLiteral(QUILLON_FIXTURES_DIR "/Umlaut.dpl")}
                                           << 0 << QStringLiteral("Gr\u00F6\u00DFe\n") << "";
    QTest::newRow("units json") << QStringList{"classes", "--json", demo} << 0 << "[\"DemoEdit\", \"DemoReg\"]\n"
                                << "";
    // TDemoEditList is declared but has no members; the mangled-looking
    // "@Demoedit@TDemoEdit@Create$qqr..." of this Delphi 3 package is not
    // read as mangled.
    QTest::newRow("classes") << QStringList{"classes", demo, "DemoEdit"} << 0 << "TDemoEdit\n"
                             << "";
    // The columns, separated by tabs, are method, ordinal, address as $ and eight hex digits,
    // export name, unit, class and signature suffix. Members read from mangled names add the
    // declaration as an eighth.
    QTest::newRow("members") << QStringList{"classes", demo, "DemoReg", "TDemoEditor"} << 0
                             << "Edit\t11\t$00001018\tDemoReg.TDemoEditor.Edit@qqrv\tDemoReg\tTDemoEditor\tqqrv\n"
                                "GetVerbCount\t12\t$0000101A\tDemoReg.TDemoEditor.GetVerbCount@qqrv\tDemoReg\t"
                                "TDemoEditor\tqqrv\n"
                             << "";
    // JSON gives addresses in decimal: 4120 is the $00001018 of the row above. The unit is printed
    // as DemoReg, not as it was typed, and a Delphi 3 name has no declaration, hence null.
    QTest::newRow("members json, unit in another case")
        << QStringList{"classes", "--json", demo, "demoreg", "TDemoEditor"} << 0
        << "[{\"method\": \"Edit\", \"ordinal\": 11, \"address\": 4120, \"exportName\": "
           "\"DemoReg.TDemoEditor.Edit@qqrv\", \"unit\": \"DemoReg\", \"class\": \"TDemoEditor\", \"suffix\": "
           "\"qqrv\", \"declaration\": null},\n {\"method\": \"GetVerbCount\", \"ordinal\": 12, \"address\": 4122, "
           "\"exportName\": \"DemoReg.TDemoEditor.GetVerbCount@qqrv\", \"unit\": \"DemoReg\", \"class\": "
           "\"TDemoEditor\", \"suffix\": \"qqrv\", \"declaration\": null}]\n"
        << "";
    QTest::newRow("no such class") << QStringList{"classes", "--json", demo, "DemoReg", "TNone"} << 1 << ""
                                   << "Class 'TNone' is not contained in unit 'DemoReg' of package 'DemoPkg.dpl'\n";
    QTest::newRow("no such unit") << QStringList{"classes", ctl, "Forms"} << 1 << ""
                                  << "Unit 'Forms' is not contained in package 'DemoCtl70.bpl'\n";
    // The unit is looked up before the class, so the message names Forms although TForm is missing
    // as well.
    QTest::newRow("no such unit for a class") << QStringList{"classes", ctl, "Forms", "TForm"} << 1 << ""
                                              << "Unit 'Forms' is not contained in package 'DemoCtl70.bpl'\n";
    // Mangled names: the class of a constructor, methods and a virtual
    // table; a unit of plain routines lists no class; the unit name in the
    // export is case-folded.
    QTest::newRow("mangled classes") << QStringList{"classes", ctl, "DemoCtlButtons"} << 0 << "TDemoButton\n"
                                     << "";
    QTest::newRow("mangled unit without classes") << QStringList{"classes", ctl, "DemoCtlReg"} << 0 << ""
                                                  << "";
    // SetCount with ordinal 6 comes before the constructor with ordinal 5, so the rows do not
    // follow the ordinals. The unit column has the export's spelling, not the lower case of the
    // argument.
    QTest::newRow("mangled members, overload text and declaration")
        << QStringList{"classes", ctl, "democtlbuttons", "TDemoButton"} << 0
        << "SetCount(int)\t6\t$00001011\t@Democtlbuttons@TDemoButton@SetCount$qqri\tDemoctlbuttons\tTDemoButton\t"
           "qqri\t__fastcall Democtlbuttons::TDemoButton::SetCount(int)\n"
           "TDemoButton(Classes::TComponent*)\t5\t$0000100F\t@Democtlbuttons@TDemoButton@$bctr$qqrp18Classes@"
           "TComponent\tDemoctlbuttons\tTDemoButton\tqqrp18Classes@TComponent\t__fastcall Democtlbuttons::"
           "TDemoButton::TDemoButton(Classes::TComponent*)\n"
        << "";
    QTest::newRow("dotted units in UTF-8")
        << QStringList{"classes", net} << 0 << QStringLiteral("Demo.Net.Gr\u00F6\u00DFe\nDemo.Net.Sockets\n") << "";
    QTest::newRow("dotted unit's classes") << QStringList{"classes", net, "Demo.Net.Sockets"} << 0 << "TDemoSocket\n"
                                           << "";
    QTest::newRow("dotted unit's members json")
        << QStringList{"classes", "--json", net, "Demo.Net.Sockets", "TDemoSocket"} << 0
        << "[{\"method\": \"Connect(const System::UnicodeString)\", \"ordinal\": 5, \"address\": 4111, \"exportName\": "
           "\"@Demo@Net@Sockets@TDemoSocket@Connect$qqrx20System@UnicodeString\", \"unit\": \"Demo.Net.Sockets\", "
           "\"class\": \"TDemoSocket\", \"suffix\": \"qqrx20System@UnicodeString\", \"declaration\": \"__fastcall "
           "Demo::Net::Sockets::TDemoSocket::Connect(const System::UnicodeString)\"},\n"
           " {\"method\": \"Disconnect()\", \"ordinal\": 6, \"address\": 4113, \"exportName\": "
           "\"@Demo@Net@Sockets@TDemoSocket@Disconnect$qqrv\", \"unit\": \"Demo.Net.Sockets\", \"class\": "
           "\"TDemoSocket\", \"suffix\": \"qqrv\", \"declaration\": \"__fastcall Demo::Net::Sockets::TDemoSocket::"
           "Disconnect()\"},\n"
           " {\"method\": \"Send(void*, int)\", \"ordinal\": 7, \"address\": 4115, \"exportName\": "
           "\"@Demo@Net@Sockets@TDemoSocket@Send$qqrpvi\", \"unit\": \"Demo.Net.Sockets\", \"class\": "
           "\"TDemoSocket\", \"suffix\": \"qqrpvi\", \"declaration\": \"__fastcall Demo::Net::Sockets::TDemoSocket::"
           "Send(void*, int)\"}]\n"
        << "";
    QTest::newRow("Win64 classes") << QStringList{"classes", net64, "Demo.Net.Sockets"} << 0 << "TDemoSocket\n"
                                   << "";
    QTest::newRow("no such class of a dotted unit")
        << QStringList{"classes", net, "Demo.Net.Sockets", "TDemoServer"} << 1 << ""
        << "Class 'TDemoServer' is not contained in unit 'Demo.Net.Sockets' of package 'DemoNet160.bpl'\n";
    QTest::newRow("no file") << QStringList{"classes"} << 2 << ""
                             << "";
    // Package, unit and class are the most the command takes. The count is checked before the
    // lookup: unit "a" is not in the package either, yet the result is 2, not 1.
    QTest::newRow("too many") << QStringList{"classes", demo, "a", "b", "c"} << 2 << ""
                              << "";
    QTest::newRow("not a package") << QStringList{"classes", QStringLiteral(QUILLON_FIXTURES_DIR "/Plain.dll")} << 1
                                   << ""
                                   << "";
}

void TestMangledListings::cliClasses()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcess cli;
    cli.start(QStringLiteral(QUILLON_CLI), args);
    // This is false both when the program can't be started and when it runs longer than 30
    // seconds, so the checks below see a finished process.
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), exitCode);
    QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()), out);
    const QString errText = QString::fromUtf8(cli.readAllStandardError());
    // A failing run has to say something on standard error, also in rows such as "no file" that
    // leave err empty.
    if (exitCode != 0)
        QVERIFY(!errText.isEmpty());
    if (!err.isEmpty())
        QCOMPARE(errText, err);
}

void TestMangledListings::cliExports_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("lines"); // lines the output holds
    const QString ctl = QStringLiteral(QUILLON_FIXTURES_DIR "/DemoCtl70.bpl");
    const QString net64 = QStringLiteral(QUILLON_FIXTURES_DIR "/win64/DemoNet160.bpl");
    QTest::newRow("plain text keeps three columns")
        << QStringList{"exports", ctl}
        << QStringList{"$00001011\t6\t@Democtlbuttons@TDemoButton@SetCount$qqri", "$0000100C\t1\tInitialize"};
    // Initialize has no demangled form; its fourth column is empty, but the tab before it stays,
    // which keeps the column count.
    QTest::newRow("fourth column with --demangle")
        << QStringList{"exports", "--demangle", ctl}
        << QStringList{"$00001011\t6\t@Democtlbuttons@TDemoButton@SetCount$qqri\t__fastcall Democtlbuttons::"
                       "TDemoButton::SetCount(int)",
                       "$00002000\t3\t@Democtlbuttons@TDemoButton@\tvirtual method table for Democtlbuttons::"
                       "TDemoButton",
                       "$0000100C\t1\tInitialize\t"};
    // The punctuation belongs to the expected lines: an object after the first starts with a
    // space, and the last one ends with the closing bracket. The addresses 4113 and 4108 are $1011
    // and $100C.
    QTest::newRow("json")
        << QStringList{"exports", "--json", ctl}
        << QStringList{" {\"address\": 4113, \"ordinal\": 6, \"name\": \"@Democtlbuttons@TDemoButton@SetCount$qqri\", "
                       "\"demangled\": \"__fastcall Democtlbuttons::TDemoButton::SetCount(int)\"},",
                       " {\"address\": 4108, \"ordinal\": 1, \"name\": \"Initialize\", \"demangled\": null}]"};
    QTest::newRow("json Win64")
        << QStringList{"exports", "--json", net64}
        << QStringList{" {\"address\": 8192, \"ordinal\": 3, \"name\": \"_ZTIN4Demo3Net7Sockets11TDemoSocketE\", "
                       "\"demangled\": \"typeinfo for Demo::Net::Sockets::TDemoSocket\"}]"};
}

void TestMangledListings::cliExports()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, lines);
    QProcess cli;
    cli.start(QStringLiteral(QUILLON_CLI), args);
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 0);
    // Splitting at newlines makes contains() match whole lines, so a fourth column after
    // SetCount$qqri would fail the plain text row.
    const QStringList shown = QString::fromUtf8(cli.readAllStandardOutput()).split(u'\n');
    for (const QString& line : lines)
        QVERIFY2(shown.contains(line), qPrintable(line));
}

// The generated main() sets up a QCoreApplication without a GUI. As the Q_OBJECT class is declared
// in a .cpp file, its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestMangledListings)
#include "tst_mangledlistings.moc"
