// The compiled unit reader: the compiler and platform of every magic, one
// unit of the same interface written by the compilers of each era (Delphi 3,
// 7, 2006, 2009, XE2 Win64, 10.4 Android and 12, the last also with its
// type definitions after their names, as it writes them), the damaged units
// that stop the walk where they break with what came before kept, and
// quillon-cli unit on them.

#include "dcp/CompiledPackageReader.h"
#include "support/CliRun.h"
#include "support/DcuBuilder.h"
#include "units/DcuReader.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <functional>
#include <string>
#include <string_view>

using namespace quillon;
using namespace quillon::test;

// Checks the unit reader and the command line against units built in memory, so the expected names
// and offsets are known exactly. Qt Test runs a slot once for each row of the slot with the same
// name and the suffix _data, so the two must be renamed together, and the column names must match
// the QFETCH lines. The command line needs real files: cli(), package() and firstFormPackage()
// write theirs into m_tmp under different names, and the folder goes away with the object.
class TestUnits : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;

private slots:
    void identify_data();
    void identify();
    void eras_data();
    void eras();
    void damaged_data();
    void damaged();
    void cli_data();
    void cli();
    void package_data();
    void package();
    void firstFormPackage();
    void samples();
};

namespace {

using namespace dcu_magic;

// Where a test may add or change bytes while the unit is built.
using Hook = std::function<void(std::string_view point, DcuBuilder&)>;

// One unit, Unit1, with an interface of each kind of declaration, in the
// layout of the compiler that magic names. Its sources are Unit1.pas,
// Unit1.inc and Unit1.dfm; it uses System, SysInit and Classes in its
// interface and SysUtils in its implementation; its imported types are
// numbers 1 to 3, its own definitions 4 to 12. With definitionsLast the
// definitions follow the names, as Delphi 12 writes them.
std::string standardUnit(uint32_t magic, bool definitionsLast = false, const Hook& hook = {})
{
    DcuBuilder b(magic);
    // Calls the hook just before the part named by the point is written, so b.offset() inside a
    // hook is where that part's first record will start. The check is needed because calling an
    // empty std::function throws.
    const auto at = [&](std::string_view point) {
        if (hook)
            hook(point, b);
    };
    b.header();
    // The sources are stored with the main one last, the third argument falling from 2 to 0, while
    // eras() expects Unit1.pas first. The .inc and the .pas carry the same 0x70 though one must
    // read back as Include and the other as Source, so that byte alone does not tell them apart.
    b.source("Unit1.dfm", 0x72, 2).source("Unit1.inc", 0x70, 1).source("Unit1.pas", 0x70, 0);
    // Up to 2005 both uses lists are stored in reverse.
    const bool reversed = !b.from(DcuFormat::D2006);
    // The flag marks an import as a type. Only types take a number: Integer, TComponent and
    // Exception use up 1 to 3 and Pi none, which is why the first definition below must come out
    // as 4.
    const std::vector<DcuBuilder::Import> system{{"Integer", true}, {"Pi", false}};
    // Both branches must read back as the same list, since eras() expects System, SysInit, Classes
    // for every magic.
    if (reversed)
        b.uses(false, "Classes", {{"TComponent", true}}).uses(false, "SysInit").uses(false, "System", system);
    else
        b.uses(false, "System", system).uses(false, "SysInit").uses(false, "Classes", {{"TComponent", true}});
    b.uses(true, "SysUtils", {{"Exception", true}});
    at("declarations");
    const uint32_t integer = 1;
    const uint32_t component = 2;
    const uint32_t voidT = 4, colorKind = 5, small = 6, point = 7, notify = 8, proc = 9, pPoint = 10, base = 11,
                   thing = 12;
    // The names refer to types by these fixed numbers, and with definitionsLast they are written
    // before the types exist, so the numbers cannot be taken from the builder's results. Each call
    // is therefore checked against its constant; a definition put in the middle shifts all later
    // ones. A failing QCOMPARE returns from this lambda only: the remaining definitions are left
    // out and standardUnit() goes on, so the first reported failure is the one to look at.
    const auto definitions = [&] {
        QCOMPARE(b.voidType(), voidT);
        QCOMPARE(b.enumType(integer, 1), colorKind);
        QCOMPARE(b.rangeType(integer, 1, 10), small);
        QCOMPARE(b.recordType({{"X", integer}, {"Y", integer}}), point);
        QCOMPARE(b.procType(true, voidT, {{"Sender", component}}), notify);
        QCOMPARE(b.procType(false, integer), proc);
        QCOMPARE(b.pointerType(point), pPoint);
        QCOMPARE(b.classType(component, {{"FCount", integer}}, {{"Run", 0}}, "Count", integer), base);
        QCOMPARE(b.interfaceType(0, {{"Go", proc}}), thing);
    };
    if (!definitionsLast)
        definitions();
    // The two constants belong to the enumeration and are not expected as declarations of their
    // own; standardDeclarations() lists only TColorKind, and the text output shows them inside its
    // parentheses.
    b.constant("ckRed", colorKind, 0).constant("ckGreen", colorKind, 1).typeName("TColorKind", colorKind);
    b.typeName("TSmall", small).typeName("TPoint", point).typeName("TNotify", notify).typeName("TProc", proc);
    // Order matters for base: its first name is expected as the class and its second, TBaseAlias,
    // as an alias.
    b.typeName("PPoint", pPoint).typeName("TBase", base).typeName("TBaseAlias", base).typeName("IThing", thing);
    b.typeName(":1", pPoint); // a name the compiler made
    b.constant("MaxItems", integer, 100);
    // A 64-bit value takes the 9-byte packed form from Delphi 4 on.
    b.constant("Big", integer, b.from(DcuFormat::D4) ? (int64_t{1} << 40) : -5);
    // The tag alone separates these kinds: 0x27 must read back as a typed const, 0x32 as a
    // resourcestring, 0x20 as a var and 0x31 as a threadvar.
    b.variable(0x27, "Defaults", point).variable(0x32, "SHello", integer);
    b.variable(0x20, "Counter", integer).variable(0x31, "Slot", integer);
    at("Reset");
    b.procedure("Reset", voidT);
    at("Twice");
    b.procedure("Twice", integer, {{"X", integer}});
    // From here to the "." entry nothing may show up among the interface's declarations: Helper is
    // written with the last argument false, TBase.Run is a method, and the others are named after
    // the unit, its finalization or just a dot. That makes Twice the last expected declaration.
    b.procedure("Helper", voidT, {}, false);
    b.procedure("TBase.Run", voidT, {{"Self", base}});
    b.procedure("Unit1", voidT).procedure("Finalization", voidT).procedure(".", 0);
    if (definitionsLast)
        definitions();
    at("code");
    b.code(16);
    at("end");
    b.end();
    return b.finish();
}

// The declarations standardUnit's interface holds, in file order, each as
// "kind typeKind name".
QStringList standardDeclarations()
{
    // There are 17 entries. Their order counts, because damaged() compares a prefix of this list,
    // and damaged_data() relies on Reset and Twice being the last two.
    return {"type enum TColorKind",      "type subrange TSmall", "type record TPoint", "type method type TNotify",
            "type procedure type TProc", "type pointer PPoint",  "type class TBase",   "type alias TBaseAlias",
            "type interface IThing",     "const - MaxItems",     "const - Big",        "typed const - Defaults",
            "resourcestring - SHello",   "var - Counter",        "threadvar - Slot",   "procedure - Reset",
            "function - Twice"};
}

// Gives a unit's declarations in the form of standardDeclarations(), with "-" where a declaration
// has no type kind, so a mismatch prints as readable text.
QStringList declarationsOf(const DcuUnit& unit)
{
    QStringList out;
    for (const DcuDeclaration& d : unit.declarations) {
        const char* typeKind = d.typeKind == DcuTypeKind::None ? "-" : typeKindText(d.typeKind);
        out << QString("%1 %2 %3").arg(declarationKindText(d.kind), typeKind, QString::fromStdString(d.name));
    }
    return out;
}

// Puts each used unit and its imports on one line in stored order, such as "System Integer Pi"; a
// unit without imports is just its name, such as "SysInit".
QStringList usesOf(const std::vector<DcuUses>& uses)
{
    QStringList out;
    for (const DcuUses& u : uses) {
        QString entry = QString::fromStdString(u.unit);
        for (const std::string& i : u.imports)
            entry += ' ' + QString::fromStdString(i);
        out << entry;
    }
    return out;
}

// Callers such as damaged() pass a temporary string and use the result after it is gone, so the
// unit returned must not refer to these bytes.
Result<DcuUnit> read(const std::string& bytes)
{
    return readDcu(ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

} // namespace

void TestUnits::identify_data()
{
    QTest::addColumn<uint32_t>("magic");
    QTest::addColumn<QString>("compiler"); // empty: refused
    QTest::addColumn<QString>("platform");
    QTest::addColumn<int>("refusal"); // the failure's kind when refused

    // Fills the refusal column of rows that are read; identify() does not compare it there.
    const int none = -1;
    const int unsupported = static_cast<int>(ErrorKind::Unsupported);
    const int malformed = static_cast<int>(ErrorKind::Malformed);
    // Delphi 6 and 7 each have several magics that must give the same name. From XE2 on the rows
    // of one version differ in the second lowest byte, which selects the platform: 0x1700034B is
    // Win32, 0x1700234B Win64 and 0x1700044B macOS 32.
    const struct {
        uint32_t magic;
        const char* compiler;
        const char* platform;
    } read[] = {
        {0x50505348, "Delphi 2", "Win32"},
        {0x44518641, "Delphi 3", "Win32"},
        {0x4768A6D8, "Delphi 4", "Win32"},
        {0xF21F148B, "Delphi 5", "Win32"},
        {0x0E0000DD, "Delphi 6", "Win32"},
        {0x0E8000DD, "Delphi 6", "Win32"},
        {0x0F0000DF, "Delphi 7", "Win32"},
        {0x0F8000DF, "Delphi 7", "Win32"},
        {0xFF0000DF, "Delphi 7", "Win32"},
        {0x1100000D, "Delphi 2005", "Win32"},
        {0x11800009, "Delphi 2005", "Win32"},
        {0x12000023, "Delphi 2006/2007", "Win32"},
        {0x14000039, "Delphi 2009", "Win32"},
        {0x15000045, "Delphi 2010", "Win32"},
        {0x1600034B, "Delphi XE", "Win32"},
        {0x1700034B, "Delphi XE2", "Win32"},
        {0x1700234B, "Delphi XE2", "Win64"},
        {0x1700044B, "Delphi XE2", "macOS 32"},
        {0x1900144B, "Delphi XE4", "iOS simulator"},
        {0x1900764B, "Delphi XE4", "iOS device 32"},
        {0x1A00774B, "Delphi XE5", "Android 32"},
        {0x1B00034D, "Delphi XE6", "Win32"},
        {0x1D00944D, "Delphi XE8", "iOS device 64"},
        {0x1E00034D, "Delphi 10 Seattle", "Win32"},
        {0x1F00034D, "Delphi 10.1 Berlin", "Win32"},
        {0x2000214D, "Delphi 10.2 Tokyo", "Linux 64"},
        {0x2100244D, "Delphi 10.3 Rio", "macOS 64"},
        {0x2100974D, "Delphi 10.3 Rio", "Android 64"},
        {0x2200674D, "Delphi 10.4 Sydney", "Android 32"},
        {0x2200874D, "Delphi 10.4 Sydney", "Android 64"},
        {0x2300864D, "Delphi 11 Alexandria", "iOS device 64"},
        {0x2400844D, "Delphi 12 Athens", "macOS ARM 64"},
        {0x2400884D, "Delphi 12 Athens", "iOS simulator ARM 64"},
        {0x2500034D, "Delphi 13 Florence", "Win32"},
    };
    for (const auto& r : read)
        QTest::addRow("%08X", r.magic) << r.magic << QString(r.compiler) << QString(r.platform) << none;

    // Unsupported is expected where the magic is that of a unit Quillon does not read, Malformed
    // where it is no known unit magic at all. Neighbours matter: 0xF21F148C is refused although
    // 0xF21F148B, one less, is Delphi 5. The values are little-endian, so a file starting with the
    // bytes 4D 5A 90 00 gives 0x00905A4D.
    const struct {
        uint32_t magic;
        int kind;
    } refused[] = {
        {0x10000229, unsupported}, // Delphi 8 for .NET
        {0x11000239, unsupported}, // Delphi 2005 for .NET
        {0x1200024D, unsupported}, // Delphi 2006 for .NET
        {0xF21F148C, unsupported}, // Kylix 1
        {0x0E1011DD, unsupported}, // Kylix 2
        {0x0F0001DD, unsupported}, // Kylix 3
        {0x2600034D, unsupported}, // a version after Delphi 13
        {0x2400FF4D, unsupported}, // a platform byte no compiler wrote
        {0x1600034D, malformed},   // the built form before XE2
        {0x00905A4D, malformed},   // "MZ": a program
        {0x304B5850, malformed},   // "PXK0"
    };
    for (const auto& r : refused)
        QTest::addRow("refused %08X", r.magic) << r.magic << QString() << QString() << r.kind;
}

void TestUnits::identify()
{
    QFETCH(uint32_t, magic);
    QFETCH(QString, compiler);
    QFETCH(QString, platform);
    QFETCH(int, refusal);

    const Result<DcuIdentity> id = identifyDcu(magic);
    if (compiler.isEmpty()) {
        // The failure must be established first, since kind() and error() are asked of the result
        // next.
        QVERIFY(!id);
        QCOMPARE(static_cast<int>(id.kind()), refusal);
        // The message has to quote the magic, so that a user can report which unknown value the
        // file had.
        QVERIFY2(id.error().find(magicText(magic)) != std::string::npos, id.error().c_str());
        return;
    }
    // QVERIFY2 may evaluate its message even when the check passes, so error() is asked for only
    // when there is one.
    QVERIFY2(id.ok(), id.ok() ? "" : id.error().c_str());
    QCOMPARE(QString::fromStdString(dcuCompilerName(id->format)), compiler);
    QCOMPARE(QString::fromStdString(dcuPlatformName(id->platform)), platform);
    QCOMPARE(id->magic, magic);
}

// Each row must yield the same declarations whatever the layout. Delphi 12 appears twice because
// its units are tested with the definitions on either side of the names.
void TestUnits::eras_data()
{
    QTest::addColumn<uint32_t>("magic");
    QTest::addColumn<bool>("definitionsLast");

    QTest::newRow("Delphi 3") << D3 << false;
    QTest::newRow("Delphi 7") << D7 << false;
    QTest::newRow("Delphi 2006") << D2006 << false;
    QTest::newRow("Delphi 2009") << D2009 << false;
    QTest::newRow("XE2 Win64") << XE2Win64 << false;
    QTest::newRow("10.4 Android 64") << D104Android64 << false;
    QTest::newRow("Delphi 12") << D12 << false;
    QTest::newRow("Delphi 12, definitions last") << D12 << true;
}

// Reads the standard unit of one era and compares everything the reader reports with what the
// builder was told to write. Only the address table is allowed to differ between eras.
void TestUnits::eras()
{
    QFETCH(uint32_t, magic);
    QFETCH(bool, definitionsLast);

    const std::string bytes = standardUnit(magic, definitionsLast);
    const Result<DcuUnit> unit = read(bytes);
    // A result that is ok only means that the magic was accepted; a unit whose walk broke off is
    // ok too, as damaged() shows. Hence the separate checks of complete and problem.
    QVERIFY(unit.ok());
    QVERIFY2(unit->complete, unit->problem ? failureText(*unit->problem).c_str() : "");
    QVERIFY(!unit->problem);
    QCOMPARE(size_t{unit->size}, bytes.size());
    // The DOS date and time that header() writes by default. The upper half 0x383E holds 28 years
    // after 1980, month 1 and day 30, and the lower half 0x6EA0 holds 13 hours, 53 minutes and 0
    // seconds; cli() expects the same value as 2008-01-30T13:53:00.
    QCOMPARE(unit->dosTime, 0x383E6EA0u);
    QCOMPARE(unit->name, "Unit1");
    QCOMPARE(unit->sources, (std::vector<DcuSource>{{"Unit1.pas", DcuSourceKind::Source},
                                                    {"Unit1.inc", DcuSourceKind::Include},
                                                    {"Unit1.dfm", DcuSourceKind::Resource}}));
    QCOMPARE(usesOf(unit->interfaceUses), (QStringList{"System Integer Pi", "SysInit", "Classes TComponent"}));
    QCOMPARE(usesOf(unit->implementationUses), QStringList{"SysUtils Exception"});
    QCOMPARE(declarationsOf(*unit), standardDeclarations());

    // Three imported types and nine definitions; the enumeration (type 5)
    // is named by its first name, whose address the walk knows.
    QCOMPARE(unit->types.size(), size_t{12});
    // The vector starts at 0 while type numbers start at 1, so types[0] is an imported type and
    // types[4] is type 5, the enumeration.
    QCOMPARE(unit->types[0].tag, uint8_t{0x66});
    QCOMPARE(unit->types[4].tag, uint8_t{0x43});
    const uint32_t enumName = unit->types[4].nameAddress;
    // Addresses also count from 1. Without this check a nameAddress of 0 would make the index
    // below wrap round and read outside the vector.
    QVERIFY(enumName >= 1 && enumName <= unit->addresses.size());
    QCOMPARE(unit->addresses[enumName - 1].tag, uint8_t{0x2A});
    // The same address counting as the builder's (Delphi 7 on: address 1 is
    // the unit).
    DcuBuilder counter(magic);
    // The builder is used only for its version comparison here; nothing is built with it. The
    // first address then has tag 0 from Delphi 7 on, and 0x64 for Delphi 3.
    const bool unitAddress = counter.from(DcuFormat::D7);
    QVERIFY(!unit->addresses.empty());
    QCOMPARE(int{unit->addresses[0].tag}, unitAddress ? 0 : 0x64);
}

// Breaks the standard unit in one way per row and records where the reader must stop. Offsets are
// taken from the builder, not written as numbers, so the rows survive changes to standardUnit().
void TestUnits::damaged_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("kept"); // declarations read before the fault

    // With 17 declarations, a fault placed before Reset keeps 15 and one inside Twice keeps 16.
    const int all = static_cast<int>(standardDeclarations().size());
    const int beforeReset = all - 2;
    for (const uint32_t magic : {D7, D12}) {
        const char* era = magic == D7 ? "Delphi 7" : "Delphi 12";
        std::string whole = standardUnit(magic);

        std::string sized = whole;
        // Offset 4 holds the low byte of the little-endian size field. Adding 1 makes the size one
        // too large as long as that byte is not 0xFF, because nothing is carried into the next
        // byte. The size is checked before any record is read, so no declaration is kept.
        sized[4] = static_cast<char>(sized[4] + 1);
        QTest::addRow("%s: size field", era)
            << QByteArray::fromStdString(sized) << qint64(4) << "the unit's size field says" << 0;

        // The ten bytes still contain the magic and the whole size field, which now promises far
        // more than there is, so the fault is again the size field at 4.
        std::string header = whole.substr(0, 10);
        QTest::addRow("%s: cut in the header", era)
            << QByteArray::fromStdString(header) << qint64(4) << "the unit's size field" << 0;

        // This build is thrown away; its hook adds nothing and only notes where the record of
        // Twice starts, which is the same place as in whole.
        size_t twice = 0;
        standardUnit(magic, false, [&](std::string_view point, DcuBuilder& b) {
            if (point == "Twice")
                twice = b.offset();
        });
        // The record's tag, a name of five and the flags' first byte: the
        // walk stops at the byte after them.
        const size_t cut = twice + 7;
        // The size field must be set to the new length. Otherwise the reader would already stop at
        // offset 4 and the cut record would not be reached.
        std::string shortened = whole.substr(0, cut);
        const auto size = static_cast<uint32_t>(cut);
        std::memcpy(shortened.data() + 4, &size, 4);
        QTest::addRow("%s: cut inside a procedure", era)
            << QByteArray::fromStdString(shortened) << qint64(cut)
            << "ends inside the record with tag $28 at offset " + QString::number(twice) << all - 1;

        // Drops the last byte, the end tag, and corrects the size again. Every declaration has
        // been read by then, so all 17 are kept.
        std::string noEnd = whole.substr(0, whole.size() - 1);
        const auto noEndSize = static_cast<uint32_t>(noEnd.size());
        std::memcpy(noEnd.data() + 4, &noEndSize, 4);
        QTest::addRow("%s: no end tag", era)
            << QByteArray::fromStdString(noEnd) << qint64(noEnd.size()) << "ends before its end tag $61" << all;

        // The bad byte goes in while the unit is built, so the size field agrees with the longer
        // unit and the reader gets as far as the tag. The offset is noted before the byte is
        // added, as the fault lies at the tag itself.
        size_t reset = 0;
        const std::string unknown = standardUnit(magic, false, [&](std::string_view point, DcuBuilder& b) {
            if (point == "Reset") {
                reset = b.offset();
                b.byte(0xEE);
            }
        });
        QTest::addRow("%s: unknown tag", era)
            << QByteArray::fromStdString(unknown) << qint64(reset) << "unknown tag $EE" << beforeReset;

        // The expected offset is that of the count, one past the tag, hence the + 1. The count
        // 0xFFFFFF claims 16,777,215 bytes of code, far more than the unit holds.
        size_t count = 0;
        const std::string counted = standardUnit(magic, false, [&](std::string_view point, DcuBuilder& b) {
            if (point == "Reset") {
                count = b.offset() + 1;
                b.byte(0x6C).packed(0x0FFFFFF);
            }
        });
        QTest::addRow("%s: code longer than the unit", era)
            << QByteArray::fromStdString(counted) << qint64(count) << "runs past the end of the unit" << beforeReset;

        // The offset is noted after the call, unlike above: the fault is expected at the record
        // that follows, which would have to go to address 3.
        size_t taken = 0;
        const std::string refilled = standardUnit(magic, false, [&](std::string_view point, DcuBuilder& b) {
            if (point == "Reset") {
                b.fillAddressesAt(3);
                taken = b.offset();
            }
        });
        QTest::addRow("%s: address given twice", era) << QByteArray::fromStdString(refilled) << qint64(taken)
                                                      << "goes to address 3, which is taken" << beforeReset;
    }

    // Lists nested deeper than the walk follows ($A6 holds a list, 2009 on).
    size_t deep = 0;
    const std::string nested = standardUnit(D12, false, [&](std::string_view point, DcuBuilder& b) {
        if (point != "Reset")
            return;
        // The tags with index 0 to DcuMaxNesting - 1 are still accepted, so the one with index
        // DcuMaxNesting is the first too deep and its offset is the one reported. The ten more
        // make sure that the limit stops the walk, not the end of the nested lists.
        for (int i = 0; i < DcuMaxNesting + 10; ++i) {
            if (i == DcuMaxNesting)
                deep = b.offset();
            b.byte(0xA6);
        }
    });
    QTest::newRow("nesting") << QByteArray::fromStdString(nested) << qint64(deep) << "nested more than" << beforeReset;
}

void TestUnits::damaged()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, offset);
    QFETCH(QString, reason);
    QFETCH(int, kept);

    // Damage past the magic is not a failed result: the unit comes back with what was read, marked
    // incomplete, with the reason and offset in problem. The last check compares the names as well
    // as the number kept, so nothing half read may slip in.
    const Result<DcuUnit> unit = read(bytes.toStdString());
    QVERIFY(unit.ok());
    QVERIFY(!unit->complete);
    QVERIFY(unit->problem);
    QCOMPARE(unit->problem->kind, ErrorKind::Malformed);
    QVERIFY2(QString::fromStdString(unit->problem->what).contains(reason), unit->problem->what.c_str());
    QCOMPARE(unit->problem->offset, std::optional<uint64_t>(offset));
    QCOMPARE(static_cast<int>(unit->declarations.size()), kept);
    QCOMPARE(declarationsOf(*unit), standardDeclarations().mid(0, kept));
}

// The exit codes are 0 for a unit read whole, 2 for one read in part and 1 for a file that is
// refused.
void TestUnits::cli_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QString>("compiler");

    QTest::newRow("Delphi 7") << QByteArray::fromStdString(standardUnit(D7)) << 0 << true << "Delphi 7";
    QTest::newRow("Delphi 12") << QByteArray::fromStdString(standardUnit(D12, true)) << 0 << true << "Delphi 12 Athens";
    const std::string unknown = standardUnit(D2009, false, [](std::string_view point, DcuBuilder& b) {
        if (point == "Twice")
            b.byte(0xEE);
    });
    QTest::newRow("read in part") << QByteArray::fromStdString(unknown) << 2 << false << "Delphi 2009";
    // Only the magic is replaced and the rest stays a good Delphi 7 unit, so the refusal can come
    // from nothing but the magic.
    std::string dotNet = standardUnit(D7);
    const uint32_t delphi8 = 0x10000229;
    std::memcpy(dotNet.data(), &delphi8, 4);
    QTest::newRow(".NET") << QByteArray::fromStdString(dotNet) << 1 << false << QString();
    // The length is given because the bytes contain zeros; without it the array would end after
    // the third byte.
    QTest::newRow("not a unit") << QByteArray("MZ\x90\0\x03\0\0\0", 8) << 1 << false << QString();
}

void TestUnits::cli()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, exitCode);
    QFETCH(bool, complete);
    QFETCH(QString, compiler);

    // Each row overwrites the same file, so Truncate is needed to keep the tail of a longer
    // earlier unit out. The file is closed before the runs because QFile buffers what is written.
    const QString path = m_tmp.filePath("Unit1.dcu");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();

    const CliRun json = runCliWith({"unit", "--json", path});
    QCOMPARE(json.exitCode, exitCode);
    const CliRun text = runCliWith({"unit", path});
    QCOMPARE(text.exitCode, exitCode);
    // A refused file must leave standard output empty, so that a script reading the JSON does not
    // get half a document.
    if (exitCode == 1) {
        QVERIFY(json.out.isEmpty());
        QVERIFY2(json.err.contains("is not a compiled unit that Quillon can read"), json.err.constData());
        return;
    }
    QJsonParseError error;
    // A parse error yields an empty object here, so the error is checked before the fields;
    // otherwise the first missing field would be reported instead of the cause.
    const QJsonObject o = QJsonDocument::fromJson(json.out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(o["unit"].toString(), "Unit1");
    QCOMPARE(o["compiler"].toString(), compiler);
    QCOMPARE(o["platform"].toString(), "Win32");
    uint32_t magic = 0;
    std::memcpy(&magic, bytes.constData(), 4);
    QCOMPARE(o["magic"].toString(), QString::fromStdString(magicText(magic)));
    QCOMPARE(o["compiled"].toString(), "2008-01-30T13:53:00");
    const QJsonArray sources = o["sources"].toArray();
    QCOMPARE(sources.size(), 3);
    QCOMPARE(sources[0].toObject()["name"].toString(), "Unit1.pas");
    QCOMPARE(sources[2].toObject()["kind"].toString(), "resource");
    QCOMPARE(o["interfaceUses"].toArray().toVariantList(), (QVariantList{"System", "SysInit", "Classes"}));
    QCOMPARE(o["implementationUses"].toArray().toVariantList(), QVariantList{"SysUtils"});
    QCOMPARE(o["complete"].toBool(), complete);
    const QJsonArray declarations = o["declarations"].toArray();
    QVERIFY(!declarations.isEmpty());
    QCOMPARE(declarations[0].toObject()["typeKind"].toString(), "enum");
    // A unit read whole has a null problem and ends with Twice. One read in part still gives its
    // first declarations in JSON, and its text output carries a comment telling where reading
    // stopped.
    if (complete) {
        QVERIFY(o["problem"].isNull());
        QCOMPARE(declarations.size(), standardDeclarations().size());
        QVERIFY(declarations.last().toObject()["typeKind"].isNull());
        QCOMPARE(declarations.last().toObject()["kind"].toString(), "function");
        for (const char* line : {"unit Unit1;", "  TBase = class(", "  TColorKind = (ckRed, ckGreen);",
                                 "procedure Reset;", "function Twice(X: ", "uses\n  SysUtils;", "end."})
            QVERIFY2(text.out.contains(line), line);
    } else {
        QVERIFY(o["problem"].toObject()["offset"].toInteger() > 0);
        QVERIFY(o["problem"].toObject()["reason"].toString().contains("unknown tag $EE"));
        QVERIFY(text.out.contains("// read in part: at offset"));
    }
}

void TestUnits::package_data()
{
    QTest::addColumn<uint32_t>("magic");
    QTest::addColumn<bool>("pkx1");
    QTest::addColumn<bool>("damaged"); // the first unit's size field one too big

    QTest::newRow("Delphi 2009, 48-byte records") << D2009 << false << false;
    QTest::newRow("XE2 Win64, 60-byte records") << XE2Win64 << false << false;
    QTest::newRow("Delphi 12") << D12 << false << false;
    QTest::newRow("Delphi 12, PKX1") << D12 << true << false;
    QTest::newRow("Delphi 12, a unit's size field too big") << D12 << true << true;
}

// Packs two units into a package, checks the images found in it, then runs the commands that take
// a package: units, unit, info and dpk.
void TestUnits::package()
{
    QFETCH(uint32_t, magic);
    QFETCH(bool, pkx1);
    QFETCH(bool, damaged);

    // Raising the size field has another effect here than in damaged_data(). Bytes follow the
    // first unit in the package, so its larger size can be satisfied by the next unit's first
    // byte, and the fault shows only after the end tag.
    std::string first = standardUnit(magic);
    if (damaged)
        first[4] = static_cast<char>(first[4] + 1);
    DcuBuilder second(magic);
    second.header(0x383E6EA0, "Second").source("Second.pas").uses(false, "System").end();
    const std::vector<std::pair<std::string, std::string>> units{{"Unit1", first}, {"Second", second.finish()}};
    const std::string dcp = extendedDcp(magic, "Pkg", units, pkx1);

    // The images are found from the unit table: each entry's first field.
    const Result<DcpContents> contents = readDcpBytes(dcp);
    QVERIFY2(contents.ok(), contents.ok() ? "" : contents.error().c_str());
    QCOMPARE(contents->signature, pkx1 ? "PKX1" : "PKX0");
    QCOMPARE(contents->packageName, "Pkg");
    QCOMPARE(contents->containedUnits, (DcpNameList{"Unit1", "Second"}));
    QCOMPARE(contents->unitImages.size(), size_t{3});
    QCOMPARE(contents->unitImages[0].name, "Unit1");
    // The package's own module comes last, with a dot before its name. It is an image but not a
    // contained unit, so the units command below lists two entries, not three.
    QCOMPARE(contents->unitImages[2].name, ".Pkg");
    QCOMPARE(size_t{contents->unitImages[1].offset}, contents->unitImages[0].offset + first.size());

    const QString path = m_tmp.filePath("Pkg.dcp");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray::fromStdString(dcp));
    file.close();

    const CliRun list = runCliWith({"units", "--json", path});
    QCOMPARE(list.exitCode, damaged ? 2 : 0);
    const QJsonArray listed = QJsonDocument::fromJson(list.out).array();
    QCOMPARE(listed.size(), 2);
    // The expected names come from the functions that identify() checks against fixed text.
    const QString compiler = QString::fromStdString(dcuCompilerName(identifyDcu(magic)->format));
    const QString platform = QString::fromStdString(dcuPlatformName(identifyDcu(magic)->platform));
    for (int i = 0; i < 2; ++i) {
        const QJsonObject u = listed[i].toObject();
        QCOMPARE(u["name"].toString(), QString::fromStdString(units[size_t(i)].first));
        QCOMPARE(u["compiler"].toString(), compiler);
        QCOMPARE(u["platform"].toString(), platform);
        // Damage in the first unit must not spoil the second: the command goes on and only its
        // exit code becomes 2.
        QCOMPARE(u["complete"].toBool(), !(damaged && i == 0));
    }
    QCOMPARE(listed[1].toObject()["size"].toInteger(), qint64(units[1].second.size()));

    // One unit by its name, in any letter case.
    const CliRun one = runCliWith({"unit", "--json", path, "UNIT1"});
    QCOMPARE(one.exitCode, damaged ? 2 : 0);
    const QJsonObject unit = QJsonDocument::fromJson(one.out).object();
    QCOMPARE(unit["unit"].toString(), "Unit1");
    if (damaged) {
        // The offset counts in the package.
        // It takes the next unit's first byte after its end tag; the offset
        // counts in the package.
        QCOMPARE(unit["problem"].toObject()["offset"].toInteger(),
                 qint64(contents->unitImages[0].offset + first.size()));
    } else {
        QCOMPARE(unit["declarations"].toArray().size(), standardDeclarations().size());
    }
    // The package's information and source read the same from either form.
    const CliRun info = runCliWith({"info", path});
    // These two commands succeed even when a unit inside is damaged.
    QCOMPARE(info.exitCode, 0);
    QVERIFY2(info.out.contains("Delphi"), info.out.constData());
    const CliRun source = runCliWith({"dpk", path});
    QCOMPARE(source.exitCode, 0);
    // The contained units are a list in the package source: a comma follows Unit1 and a semicolon
    // ends it after Second.
    QVERIFY2(source.out.contains("package Pkg;") && source.out.contains("Unit1,") && source.out.contains("Second;"),
             source.out.constData());

    const CliRun missing = runCliWith({"unit", path, "Third"});
    QCOMPARE(missing.exitCode, 1);
    QVERIFY2(missing.err.contains("holds no unit named Third"), missing.err.constData());
}

// The first form has no unit table: each unit record's first field is
// where its image lies, and the last image, the package's own module, is
// also the block the form's file list follows.
void TestUnits::firstFormPackage()
{
    DcuBuilder second(D3);
    second.header(0x383E6EA0, "Second").source("Second.pas").uses(false, "System").end();
    const std::vector<std::pair<std::string, std::string>> units{{"Unit1", standardUnit(D3)},
                                                                 {"Second", second.finish()}};
    const std::string dcp = firstFormDcp("Pkg", units);
    const Result<DcpContents> contents = readDcpBytes(dcp);
    QVERIFY2(contents.ok(), contents.ok() ? "" : contents.error().c_str());
    QCOMPARE(contents->version, 3);
    QCOMPARE(contents->unitImages.size(), size_t{3});
    // Here the package's module has no dot before its name, and the units command lists it with
    // the others, hence three entries below where package() expects two.
    QCOMPARE(contents->unitImages[2].name, "Pkg");
    QCOMPARE(size_t{contents->unitImages[1].offset}, contents->unitImages[0].offset + units[0].second.size());

    const QString path = m_tmp.filePath("Pkg3.dcp");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray::fromStdString(dcp));
    file.close();
    const CliRun list = runCliWith({"units", "--json", path});
    QCOMPARE(list.exitCode, 0);
    const QJsonArray listed = QJsonDocument::fromJson(list.out).array();
    QCOMPARE(listed.size(), 3);
    for (const QJsonValue& u : listed) {
        QCOMPARE(u.toObject()["compiler"].toString(), "Delphi 3");
        QVERIFY(u.toObject()["complete"].toBool());
    }
    const CliRun one = runCliWith({"unit", "--json", path, "unit1"});
    QCOMPARE(one.exitCode, 0);
    QCOMPARE(QJsonDocument::fromJson(one.out).object()["declarations"].toArray().size(), standardDeclarations().size());

    // A first-form file whose records point at no compiled unit: each unit
    // says why, and the list is only read in part.
    std::string broken = dcp;
    // Overwrites the first byte of the second image, and with it the magic of Second. The package
    // itself stays readable, so the run ends with 2, not 1, and shows "-" for both compiler and
    // platform.
    broken[contents->unitImages[1].offset] = 'X';
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray::fromStdString(broken));
    file.close();
    const CliRun partly = runCliWith({"units", path});
    QCOMPARE(partly.exitCode, 2);
    QVERIFY2(partly.out.contains("Second\t-\t-"), partly.out.constData());
}

// Real units, when a folder of them is named in QUILLON_DCU_SAMPLES (they
// are not part of the sources): every .dcu under it must read whole.
void TestUnits::samples()
{
    const QString folder = qEnvironmentVariable("QUILLON_DCU_SAMPLES");
    // An unset variable and an empty one both skip the test, so an ordinary run passes without
    // samples.
    if (folder.isEmpty())
        QSKIP("QUILLON_DCU_SAMPLES names no folder of sample units");
    QDirIterator it(folder, {"*.dcu", "*.DCU"}, QDir::Files, QDirIterator::Subdirectories);
    int whole = 0;
    while (it.hasNext()) {
        QFile f(it.next());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const Result<DcuUnit> unit = read(f.readAll().toStdString());
        QVERIFY2(unit.ok(), qPrintable(f.fileName()));
        const QString why = unit->problem ? QString::fromStdString(failureText(*unit->problem)) : QString();
        QVERIFY2(unit->complete, qPrintable(f.fileName() + ": " + why));
        ++whole;
    }
    // A wrong folder name gives no files and would otherwise pass without testing anything.
    QVERIFY(whole > 0);
    qInfo("%d sample units read whole", whole);
}

// Needs no display, as only a core application is created. The moc output is included after it
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestUnits)
#include "tst_units.moc"
