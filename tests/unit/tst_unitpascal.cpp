// The interface of a compiled unit written as Pascal: one unit with a
// declaration of each kind, built in the layout of each era, must come out
// as the same text line by line; the command line prints it whole, one
// declaration of it, and its members and parameters as JSON.

#include "support/CliRun.h"
#include "support/DcuBuilder.h"
#include "units/DcuReader.h"
#include "units/UnitPascal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <string>

using namespace quillon;
using namespace quillon::test;

class TestUnitPascal : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_tmp.isValid()); }
    void interfaceText_data();
    void interfaceText();
    void filterAndOneDeclaration();
    void layoutsAndDirectives_data();
    void layoutsAndDirectives();
    void hintsAndSections_data();
    void hintsAndSections();
    void linkedValues_data();
    void linkedValues();
    void generics_data();
    void generics();
    void nestedDeclarations_data();
    void nestedDeclarations();
    void cli();
    void hostileTypes();

private:
    QTemporaryDir m_tmp;
};

namespace {

using namespace dcu_magic;

std::string u32Bytes(uint32_t v)
{
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

// A string constant's bytes as the unit keeps them: the string's block with
// a reference count of -1 (from 2009 with its code page and character size,
// and UTF-16 for UnicodeString).
std::string stringBytes(const std::string& text, bool from2009)
{
    if (!from2009)
        return u32Bytes(0xFFFFFFFF) + u32Bytes(static_cast<uint32_t>(text.size())) + text + std::string(1, '\0');
    std::string out;
    out += '\xB0';
    out += '\x04'; // code page 1200
    out += '\x02';
    out += '\0'; // two bytes a character
    out += u32Bytes(0xFFFFFFFF) + u32Bytes(static_cast<uint32_t>(text.size()));
    for (const char c : text) {
        out += c;
        out += '\0';
    }
    return out + std::string(2, '\0');
}

// The unit Shapes: a declaration of each kind, in the layout of the era.
std::string shapesUnit(uint32_t magic)
{
    DcuBuilder b(magic);
    b.header(0x383E6EA0, "Shapes").source("Shapes.pas");
    const bool from2009 = b.from(DcuFormat::D2009);
    const std::vector<DcuBuilder::Import> system{{"Integer", true},  {"Boolean", true},
                                                 {"TObject", true},  {"IInterface", true},
                                                 {"Extended", true}, {from2009 ? "UnicodeString" : "AnsiString", true}};
    const std::vector<DcuBuilder::Import> classes{{"TComponent", true}};
    // Up to 2005 both uses lists are stored in reverse; the type numbers
    // follow the file.
    uint32_t integer = 1, boolean = 2, object = 3, iinterface = 4, extended = 5, string = 6, component = 7;
    if (b.from(DcuFormat::D2006)) {
        b.uses(false, "System", system).uses(false, "SysInit").uses(false, "Classes", classes);
    } else {
        b.uses(false, "Classes", classes).uses(false, "SysInit").uses(false, "System", system);
        component = 1, integer = 2, boolean = 3, object = 4, iinterface = 5, extended = 6, string = 7;
    }
    const uint32_t voidT = b.voidType();
    const uint32_t shape = b.enumType(integer, 1);
    b.constant("sCircle", shape, 0).constant("sSquare", shape, 1).typeName("TShape", shape);
    b.typeName("TShapes", b.setType(shape));
    const uint32_t digit = b.rangeType(integer, 0, 9);
    b.typeName("TDigit", digit);
    const uint32_t grid = b.arrayType(digit, integer);
    b.typeName("TGrid", grid);
    b.typeName("PGrid", b.pointerType(grid));
    b.typeName("TShapeEvent", b.procType(true, voidT, {{"Sender", object}, {"Shape", shape, 0x22}}));
    const uint32_t areaType = b.procType(false, integer);
    b.typeName("IShape", b.interfaceType(iinterface, {{"Area", areaType}}));

    // The class's method bodies come first, so that its methods can name
    // them; each takes Self of the class, the next type.
    const uint32_t box = b.lastType() + 1;
    b.procedure("TShapeBox.SetShape", voidT, {{"Self", box}, {"Value", shape}});
    const uint32_t setShape = b.lastAddress() - 2;
    b.procedure("TShapeBox.Create", voidT, {{"Self", box}, {".", boolean}, {"AOwner", component}});
    const uint32_t create = b.lastAddress() - 3;
    b.procedure("TShapeBox.Area", integer, {{"Self", box}, {"Scale", integer, 0x21, 1}});
    const uint32_t area = b.lastAddress() - 2;
    if (b.classHead(component) != box)
        qFatal("the class is not the type its methods name");
    b.members({{"FShape", shape, 0}, {"FCount", integer, 0}}, {}, false);
    const uint32_t fShape = b.lastAddress() - 1;
    b.members({}, {{"SetShape", setShape, 0x44}}, false);
    const uint32_t setShapeMember = b.lastAddress();
    b.members({}, {{"Create", create, 0x62, 0x2E, 9}, {"Area", area, 2}}, false);
    b.property("Shape", shape, fShape, setShapeMember, 0, 0x0A).endList();
    b.typeName("TShapeBox", box);

    b.constant("MaxCount", integer, 100).constant("DefaultShape", shape, 1);
    b.constantBytes("Title", string, stringBytes("Shape's", from2009));
    const char ratio[] = {0, 0, 0, 0, 0, 0, 0, '\xC0', '\xFF', '\x3F'}; // 1.5 as an 80-bit float
    b.constantBytes("Ratio", extended, std::string(ratio, 10));
    b.constant("Flag", boolean, 1);
    // Typed constants keep their values in the data block: -2 at 0, 7 at 4;
    // a string's is set by a fixup, and with none and 0 there it is ''.
    b.variable(0x27, "Limit", integer, true, 0).variable(0x27, "Origin", digit, true, 4);
    b.variable(0x27, "Caption", string, true, 8);
    b.variable(0x20, "Current", box);
    b.procedure("Scale", integer,
                {{"Value", integer, 0x22}, {"Factor", integer, 0x21, 1}, {"Done", boolean, 0x22, 0x80}}, true, 0x83);
    b.procedure("Reset", voidT).procedure("Reset", voidT, {{"Shape", shape}});
    b.procedure("Shapes", voidT).procedure("Finalization", voidT);
    b.dataBlock(std::string("\xFE\xFF\xFF\xFF\x07\0\0\0\0\0\0\0\0\0\0\0", 16));
    return b.end().finish();
}

const char* const ShapesText = R"(unit Shapes;

interface

uses
  Classes;

type
  TShape = (sCircle, sSquare);
  TShapes = set of TShape;
  TDigit = 0..9;
  TGrid = array[TDigit] of Integer;
  PGrid = ^TGrid;
  TShapeEvent = procedure(Sender: TObject; var Shape: TShape) of object;

  IShape = interface(IInterface)
    ['{13121110-1514-1716-1819-1A1B1C1D1E1F}']
    function Area: Integer;
  end;

  TShapeBox = class(TComponent)
  private
    FShape: TShape;
    FCount: Integer;
  protected
    procedure SetShape(Value: TShape); virtual;
  public
    constructor Create(AOwner: TComponent); override;
    function Area(const Scale: Integer): Integer;
  published
    property Shape: TShape read FShape write SetShape default sCircle;
  end;

const
  MaxCount = 100;
  DefaultShape = sSquare;
  Title = 'Shape''s';
  Ratio = 1.5;
  Flag = True;
  Limit: Integer = -2;
  Origin: TDigit = 7;
  Caption: STRING = '';

var
  Current: TShapeBox;

function Scale(var Value: Integer; const Factor: Integer; out Done: Boolean): Integer; stdcall;
procedure Reset; overload;
procedure Reset(Shape: TShape); overload;

implementation

end.
)";

// The unit Parts: what a record's field offsets tell (packed, a variant
// part with a nested one), a default array property, and, from 2005, what a
// routine's flags word keeps (abstract, static, inline, overload, final),
// and from 2009 a "reference to" type.
std::string partsUnit(uint32_t magic)
{
    DcuBuilder b(magic);
    b.header(0x383E6EA0, "Parts").source("Parts.pas");
    b.uses(false, "System",
           {{"Integer", true},
            {"Byte", true},
            {"Int64", true},
            {"Boolean", true},
            {"TObject", true},
            {"IInterface", true},
            {"VersionAttribute", true},
            {"Char", true}});
    const uint32_t integer = 1, byteT = 2, int64 = 3, boolean = 4, object = 5, iinterface = 6, version = 7, charT = 8;
    const uint32_t voidT = b.voidType();
    b.typeName("TCell", b.recordType({{"Tag", byteT, 2, 0}, {"Value", integer, 2, 1}}));
    // Laid out by {$A4}, not packed.
    b.typeName("TPair4", b.recordType({{"Tag", byteT, 2, 0}, {"Big", int64, 2, 4}}));
    b.typeName("TValue", b.recordType({{"Kind", byteT, 2, 0},
                                       {"I", integer, 2, 8},
                                       {"L", int64, 2, 8},
                                       {"B", byteT, 2, 8},
                                       {"X", integer, 2, 12},
                                       {"Y", byteT, 2, 12},
                                       {"Z", byteT, 2, 13}}));

    const uint32_t table = b.lastType() + 2; // after the array property's signature
    const uint32_t items = b.procType(false, integer, {{"Index", integer}});
    b.procedure("TTable.Get", integer, {{"Self", table}, {"Index", integer}});
    const uint32_t get = b.lastAddress() - 2;
    if (b.classHead(object) != table)
        qFatal("the class is not the type its methods name");
    b.members({}, {{"Get", get, 0}}, false);
    const uint32_t getMember = b.lastAddress();
    b.property("Items", items, getMember, 0, INT32_MIN, 0x22).endList();
    b.typeName("TTable", table);
    if (b.from(DcuFormat::XE6)) {
        // Attributes, which the unit keeps after the records they are on.
        b.attribute(b.lastAddress(), version, 1, {{integer, 2}});
        b.attribute(getMember, version, 1);
    }

    if (b.from(DcuFormat::D2005)) {
        const uint32_t bag = b.lastType() + 1;
        b.procedure("TBag.Count", integer, {{"Self", bag}}, true, 0, 0x6E);
        const uint32_t count = b.lastAddress() - 1;
        b.procedure("TBag.Make", bag, {}, true, 0, 0x0B);
        const uint32_t make = b.lastAddress();
        b.procedure("TBag.Twice", integer, {{"Self", bag}, {"X", integer}}, true, 0, 0x2000046);
        const uint32_t twice = b.lastAddress() - 2;
        b.procedure("TBag.Grow", voidT, {{"Self", bag}}, true, 0, 0x84C);
        const uint32_t grow = b.lastAddress() - 1;
        b.procedure("TBag.Last", integer, {{"Self", bag}}, true, 0, 0x4004E);
        const uint32_t last = b.lastAddress() - 1;
        b.classHead(object);
        b.members(
            {},
            {{"Count", count, 0x42}, {"Make", make}, {"Twice", twice}, {"Grow", grow}, {"Last", last, 0x22, 0x2D, 3}},
            false);
        b.endList().typeName("TBag", bag);
    }
    if (b.from(DcuFormat::D2009)) {
        const uint32_t invoke = b.procType(false, boolean, {{"X", integer}});
        b.typeName("TTest", b.interfaceType(iinterface, {{"Invoke", invoke}}, 0x80));
    }
    // Typed constants of a record and an array type, from the data block:
    // (3, -4) at 0, (2, 3, 5) at 8.
    const uint32_t point = b.recordType({{"X", integer, 2, 0}, {"Y", integer, 2, 4}}, 8);
    b.typeName("TPoint2", point);
    const uint32_t triple = b.arrayType(b.rangeType(integer, 0, 2), integer, 12);
    b.typeName("TTriple", triple);
    b.variable(0x27, "Corner", point, true, 0).variable(0x27, "Primes", triple, true, 8);
    if (b.from(DcuFormat::D2009)) {
        // Text in an array of UTF-16 characters, up to its zero: "Hé" at 20.
        const uint32_t chars = b.arrayType(b.rangeType(integer, 0, 3), charT, 8);
        b.variable(0x27, "Greeting", chars, true, 20);
    }
    if (b.from(DcuFormat::D2005)) {
        b.procedure("Square", integer, {{"X", integer}}, true, 0, 0x2000002);
        b.procedure("Log", voidT, {}, true, 0, 0x808);
    }
    b.procedure("Parts", voidT).procedure("Finalization", voidT);
    b.dataBlock(std::string("\x03\0\0\0\xFC\xFF\xFF\xFF\x02\0\0\0\x03\0\0\0\x05\0\0\0H\0\xE9\0\0\0!\0", 28));
    return b.end().finish();
}

// A unit with hints on declarations and members, strict sections and a
// sealed class. Delphi 6 keeps a declaration's hints in its own flags word
// and none on members; later units keep them in extra-information records.
std::string legacyUnit(uint32_t magic)
{
    DcuBuilder b(magic);
    b.header(0x383E6EA0, "Legacy").source("Legacy.pas");
    b.uses(false, "System", {{"Integer", true}, {"TObject", true}});
    const uint32_t integer = 1, object = 2;
    const uint32_t voidT = b.voidType();
    const bool d6 = b.format() == DcuFormat::D6;
    const auto hint = [&](uint8_t bits, std::string_view message = {}) {
        if (!d6)
            b.hints(b.lastAddress(), bits, message);
    };

    const uint32_t safe = b.lastType() + 1;
    b.procedure("TSafe.Reset", voidT, {{"Self", safe}});
    const uint32_t reset = b.lastAddress() - 1;
    b.classHead(object, 12, 0x40);
    b.members({{"FCount", integer, 0 | DcuBuilder::Strict, 4}}, {{"Reset", reset, 4 | DcuBuilder::Strict}}, false);
    hint(1);
    b.members({{"FTag", integer, 2, 8}}, {}, false);
    hint(4);
    b.endList().typeName("TSafe", safe);

    b.nextDeclarationFlags(d6 ? 0x200 : 0).typeName("TOld", integer);
    hint(1);
    if (b.from(DcuFormat::D2006)) {
        b.typeName("TNext", integer);
        hint(8);
    }
    b.nextDeclarationFlags(d6 ? 0x400 : 0).constant("Limit", integer, 10);
    hint(2);
    b.nextDeclarationFlags(d6 ? 0xC00 : 0).variable(0x20, "Handle", integer);
    hint(6);
    // A resourcestring's text: UTF-16 from 2009, as wide constant and as
    // a string's memory.
    const uint32_t text = b.stringType();
    b.resourceString("SHello", text, b.from(DcuFormat::D2009) ? u"Grüße, it's me" : u"It's me", b.from(DcuFormat::D12));
    b.nextDeclarationFlags(d6 ? 0x200 : 0).procedure("Beep", voidT);
    hint(1, "Use Bell");
    // A lone overload, which only the routine's flags word tells: $1000 up
    // to Delphi 7, $800 from 2005.
    b.procedure("Ring", voidT, {}, true, 0, b.from(DcuFormat::D2005) ? 0x808 : 0x1000);
    b.procedure("Legacy", voidT).procedure("Finalization", voidT);
    return b.end().finish();
}

// A unit whose typed constants hold strings and addresses, which the
// linker sets from the fixups of the data block: a string's value points
// at the characters of a literal whose memory a marker fixup opens.
std::string linkedUnit(uint32_t magic)
{
    DcuBuilder b(magic);
    b.header(0x383E6EA0, "Links").source("Links.pas");
    b.uses(false, "System",
           {{"Integer", true},
            {"string", true},
            {"PAnsiChar", true},
            {"Pointer", true},
            {"TClass", true},
            {"TObject", true},
            {".TObject", false}});
    const uint32_t integer = 1, str = 2, pchar = 3, pointer = 4, classRef = 5, object = 6;
    const uint32_t objectTable = b.lastAddress();
    const bool wide = b.from(DcuFormat::D2009);
    const size_t ptr = magic == XE2Win64 ? 8 : 4;
    const uint8_t marker = b.from(DcuFormat::D2010) ? 0 : wide ? 0x0C : 6;
    const uint8_t absolute = b.from(DcuFormat::D2010) ? 4 : 1;

    const uint32_t voidT = b.voidType();
    const uint32_t procT = b.procType(false, voidT);
    b.typeName("TProc", procT);
    const uint32_t names = b.arrayType(b.rangeType(integer, 0, 1), str, int64_t(2 * ptr));
    b.typeName("TNames", names);
    b.variable(0x20, "Counter", integer);
    const uint32_t counter = b.lastAddress();
    b.procedure("Beep", voidT);
    const uint32_t beep = b.lastAddress();

    // The values, one pointer each, then the literals' memory.
    std::string block;
    std::vector<DcuBuilder::Fixup> fixups;
    const auto slot = [&](uint32_t target, uint32_t addend) {
        if (target)
            fixups.push_back({static_cast<uint32_t>(block.size()), absolute, target});
        block.append(reinterpret_cast<const char*>(&addend), 4);
        block.append(ptr - 4, '\0');
    };
    const auto u32 = [&](uint32_t v) { block.append(reinterpret_cast<const char*>(&v), 4); };
    // A literal in the memory of target, which it opens or follows.
    const auto literal = [&](uint32_t target, std::u16string_view text, bool opens) {
        if (opens)
            fixups.push_back({static_cast<uint32_t>(block.size()), marker, target});
        if (wide) {
            block.append("\xB0\x04\x02\x00", 4);
            u32(0xFFFFFFFF);
            u32(static_cast<uint32_t>(text.size()));
            block.append(reinterpret_cast<const char*>(text.data()), text.size() * 2);
            block.append(2, '\0');
            return;
        }
        u32(0xFFFFFFFF);
        u32(static_cast<uint32_t>(text.size()));
        for (const char16_t c : text)
            block += static_cast<char>(c);
        block += '\0';
    };

    b.memoryRecord();
    const uint32_t title = b.lastAddress();
    b.memoryRecord();
    const uint32_t chars = b.lastAddress();
    b.memoryRecord();
    const uint32_t pair = b.lastAddress();

    b.variable(0x27, "Title", str, true, 0);
    b.variable(0x27, "Empty", str, true, ptr);
    b.variable(0x27, "Name", pchar, true, 2 * ptr);
    b.variable(0x27, "Hook", pointer, true, 3 * ptr);
    b.variable(0x27, "Handler", procT, true, 4 * ptr);
    b.variable(0x27, "Kind", classRef, true, 5 * ptr);
    b.variable(0x27, "Nothing", object, true, 6 * ptr);
    b.variable(0x27, "Pair", names, true, 7 * ptr);
    b.procedure("Links", voidT).procedure("Finalization", voidT);

    // Title, Empty, Name, Hook, Handler, Kind, Nothing, Pair[0], Pair[1];
    // a string points past its literal's header (12 bytes from 2009, else
    // 8), and Pair's second literal follows its first in one memory.
    const size_t literals = 9 * ptr;
    const uint32_t header = wide ? 12 : 8;
    slot(title, header);
    slot(0, 0);
    slot(chars, 0);
    slot(counter, 0);
    slot(beep, 0);
    slot(objectTable, 0);
    slot(0, 0);
    const size_t oneChar = wide ? 12 + 2 + 2 : 8 + 1 + 1;
    slot(pair, header);
    slot(pair, static_cast<uint32_t>(oneChar + header));
    if (block.size() != literals)
        qFatal("the slots take %zu bytes", block.size());
    literal(title, wide ? u"Grüße!" : u"Hello!", true);
    fixups.push_back({static_cast<uint32_t>(block.size()), marker, chars});
    block += std::string("abc\0", 4);
    literal(pair, u"a", true);
    literal(pair, u"b", false);
    b.dataBlock(block).fixups(fixups);
    return b.end().finish();
}

// A unit that declares generic types and a generic method: each type
// parameter is a generic parameter type ($59) named by a type name, a
// generic type lists its parameters after its definition, and a generic
// method's procedure record keeps their names in a list of its own.
std::string boxesUnit(uint32_t magic)
{
    DcuBuilder b(magic);
    b.header(0x383E6EA0, "Boxes").source("Boxes.pas");
    b.uses(false, "System", {{"TObject", true}, {"IInterface", true}});
    const uint32_t object = 1, iinterface = 2;

    const uint32_t t = b.genericParameter();
    b.typeName("T", t, false);
    const uint32_t box = b.lastType() + 1;
    b.procedure("TBox`1.Get", t, {{"Self", box}});
    const uint32_t get = b.lastAddress() - 1;
    b.classHead(object, 8);
    b.members({{"FItem", t, 2, 4}}, {{"Get", get}}, false);
    b.endList().typeParameters(box, {t}).typeName("TBox`1", box);

    const uint32_t k = b.genericParameter({iinterface});
    b.typeName("K", k, false);
    const uint32_t v = b.genericParameter();
    b.typeName("V", v, false);
    const uint32_t keyed = b.recordType({{"Key", k, 2, 0}, {"Value", v, 2, 4}}, 8);
    b.typeParameters(keyed, {k, v}).typeName("TKeyed`2", keyed);

    const uint32_t x = b.genericParameter();
    const uint32_t util = b.lastType() + 1;
    b.nextRoutineTypeParameters({{"T", x}}).procedure("TUtil.Twice", x, {{"Self", util}, {"X", x}});
    const uint32_t twice = b.lastAddress() - 3; // then T, Self and X
    b.classHead(object);
    b.members({}, {{"Twice", twice}}, false);
    b.endList().typeName("TUtil", util);
    b.procedure("Boxes", b.voidType()).procedure("Finalization", b.lastType());
    return b.end().finish();
}

// A class with nested types and constants in its sections: the unit keeps
// them in the class's member list, an enumeration's elements right before
// its name, each with its section in the second flags word.
std::string nestUnit(uint32_t magic)
{
    DcuBuilder b(magic);
    b.header(0x383E6EA0, "Nest").source("Nest.pas");
    b.uses(false, "System", {{"Integer", true}, {"TObject", true}, {"Byte", true}});
    const uint32_t integer = 1, object = 2, byteT = 3;
    const uint32_t voidT = b.voidType();
    const uint32_t outer = b.lastType() + 1;
    b.procedure("TOuter.Run", voidT, {{"Self", outer}});
    const uint32_t run = b.lastAddress() - 1;
    b.classHead(object, 8);
    const uint32_t kind = b.enumType(byteT, 1);
    b.nestedConstant("kOne", kind, 0, 0).nestedConstant("kTwo", kind, 1, 0).nestedTypeName("TKind", kind, 0);
    b.nestedConstant("Limit", integer, 10, 0);
    b.members({{"FKind", kind, 0, 4}}, {}, false);
    b.nestedTypeName("TInner", b.recordType({{"X", integer, 2, 0}}), 1);
    b.nestedConstant("Start", kind, 1, 1);
    b.members({}, {{"Run", run}}, false);
    b.endList().typeName("TOuter", outer);
    b.procedure("Nest", voidT).procedure("Finalization", voidT);
    return b.end().finish();
}

// Compares the text written with the text expected line by line, so that
// a failure names the first line that differs.
void compareLines(const std::string& written, const QString& expected)
{
    const QStringList lines = expected.split('\n');
    const QStringList got = QString::fromStdString(written).split('\n');
    for (qsizetype i = 0; i < std::min(lines.size(), got.size()); ++i)
        QCOMPARE(got[i], lines[i]);
    QCOMPARE(got.size(), lines.size());
}

UnitPascal unitPascalOf(const std::string& bytes)
{
    Result<DcuUnit> unit = readDcu(ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    if (!unit)
        return {};
    if (!unit->complete && unit->problem)
        qWarning("%s", unit->problem->what.c_str());
    return writeUnitPascal(*unit);
}

UnitPascal shapesPascal(uint32_t magic)
{
    return unitPascalOf(shapesUnit(magic));
}

} // namespace

void TestUnitPascal::interfaceText_data()
{
    QTest::addColumn<uint32_t>("magic");
    QTest::addColumn<QString>("string"); // what the string type is called
    QTest::newRow("Delphi 3") << D3 << "AnsiString";
    QTest::newRow("Delphi 7") << D7 << "AnsiString";
    QTest::newRow("Delphi 2006") << D2006 << "AnsiString";
    QTest::newRow("Delphi 2009") << D2009 << "UnicodeString";
    QTest::newRow("XE2 Win64") << XE2Win64 << "UnicodeString";
    QTest::newRow("10.4 Android 64") << D104Android64 << "UnicodeString";
    QTest::newRow("Delphi 12") << D12 << "UnicodeString";
}

void TestUnitPascal::interfaceText()
{
    QFETCH(uint32_t, magic);
    QFETCH(QString, string);
    const QStringList expected = QString(ShapesText).replace("STRING", string).split('\n');
    const QStringList written = QString::fromStdString(unitPascalText(shapesPascal(magic))).split('\n');
    for (qsizetype i = 0; i < std::min(expected.size(), written.size()); ++i)
        QCOMPARE(written[i], expected[i]);
    QCOMPARE(written.size(), expected.size());
}

void TestUnitPascal::filterAndOneDeclaration()
{
    const UnitPascal unit = shapesPascal(D7);
    // The filter keeps the declarations whose name holds it, in any case,
    // under their section keywords.
    const std::string filtered = unitPascalText(unit, "SHAPE");
    QVERIFY(filtered.find("  TShape = (sCircle, sSquare);\n  TShapes = set of TShape;\n") != std::string::npos);
    QVERIFY(filtered.find("const\n  DefaultShape = sSquare;\n\nimplementation") != std::string::npos);
    QVERIFY(filtered.find("TDigit") == std::string::npos && filtered.find("Reset") == std::string::npos);

    QCOMPARE(declarationText(unit, "RESET").value_or(""),
             "procedure Reset; overload;\nprocedure Reset(Shape: TShape); overload;\n");
    QCOMPARE(declarationText(unit, "Flag").value_or(""), "const\n  Flag = True;\n");
    QCOMPARE(declarationText(unit, "TShapeBox.shape").value_or(""),
             "property Shape: TShape read FShape write SetShape default sCircle;\n");
    QVERIFY(!declarationText(unit, "TShapeBox.Missing"));
    QVERIFY(!declarationText(unit, "Missing"));

    const std::string saved = regeneratedPascalFile(unit, "Shapes.dcu");
    QVERIFY(saved.starts_with("{ Regenerated by Quillon from Shapes.dcu"));
    QVERIFY(saved.ends_with(QString(ShapesText).replace("STRING", "AnsiString").toStdString()));
}

void TestUnitPascal::layoutsAndDirectives_data()
{
    QTest::addColumn<uint32_t>("magic");
    QTest::newRow("Delphi 7") << D7;
    QTest::newRow("Delphi 2006") << D2006;
    QTest::newRow("Delphi 2009") << D2009;
    QTest::newRow("XE2 Win64") << XE2Win64;
    QTest::newRow("Delphi 12") << D12;
}

void TestUnitPascal::layoutsAndDirectives()
{
    QFETCH(uint32_t, magic);
    const bool from2005 = magic != D7;
    const bool from2009 = from2005 && magic != D2006;
    const bool fromXE6 = magic == D12;
    QString expected = R"(unit Parts;

interface

type
  TCell = packed record
    Tag: Byte;
    Value: Integer;
  end;

  TPair4 = record
    Tag: Byte;
    Big: Int64;
  end;

  TValue = record
    Kind: Byte;
    case Integer of
      0: (I: Integer);
      1: (L: Int64);
      2: (B: Byte; case Integer of 0: (X: Integer); 1: (Y: Byte; Z: Byte));
  end;

  TTable = class(TObject)
  private
    function Get(Index: Integer): Integer;
  public
    property Items[Index: Integer]: Integer read Get; default;
  end;
)";
    if (fromXE6) {
        expected.replace("  TTable = class", "  [Version(2)]\n  TTable = class")
            .replace("    function Get", "    [Version] function Get");
    }
    if (from2005) {
        expected += R"(
  TBag = class(TObject)
  public
    function Count: Integer; virtual; abstract;
    class function Make: TBag; static;
    function Twice(X: Integer): Integer; inline;
    procedure Grow; overload;
    function Last: Integer; override; final;
  end;
)";
    }
    if (from2009)
        expected += "\n  TTest = reference to function(X: Integer): Boolean;\n";
    expected += R"(
  TPoint2 = record
    X: Integer;
    Y: Integer;
  end;

  TTriple = array[0..2] of Integer;

const
  Corner: TPoint2 = (X: 3; Y: -4);
  Primes: TTriple = (2, 3, 5);
)";
    if (from2009)
        expected += "  Greeting: array[0..3] of Char = 'Hé';\n";
    if (from2005)
        expected += "\nfunction Square(X: Integer): Integer; inline;\nprocedure Log; overload;\n";
    expected += "\nimplementation\n\nend.\n";

    const UnitPascal unit = unitPascalOf(partsUnit(magic));
    compareLines(unitPascalText(unit), expected);
    if (QTest::currentTestFailed())
        return;

    // Every field of a variant part is a member; a reference type has the
    // signature of its Invoke.
    for (const PascalDeclaration& d : unit.declarations) {
        if (d.name == "TValue")
            QCOMPARE(d.members.size(), size_t{7});
        if (d.name == "TTest") {
            QCOMPARE(d.typeKind, DcuTypeKind::ReferenceType);
            QCOMPARE(d.parameters.size(), size_t{1});
            QCOMPARE(d.result.value_or(""), "Boolean");
        }
    }
}

void TestUnitPascal::hintsAndSections_data()
{
    QTest::addColumn<uint32_t>("magic");
    QTest::newRow("Delphi 6") << D6;
    QTest::newRow("Delphi 7") << D7;
    QTest::newRow("Delphi 2006") << D2006;
    QTest::newRow("Delphi 2009") << D2009;
    QTest::newRow("Delphi 12") << D12;
}

void TestUnitPascal::hintsAndSections()
{
    QFETCH(uint32_t, magic);
    const bool d6 = magic == D6;
    const bool from2005 = !d6 && magic != D7;
    QString expected = R"(unit Legacy;

interface

type
  TSafe = class sealed(TObject)
  strict private
    FCount: Integer;
  strict protected
    procedure Reset; deprecated;
  public
    FTag: Integer library;
  end;

  TOld = Integer deprecated;
  TNext = Integer experimental;

const
  Limit = 10 platform;

var
  Handle: Integer platform library;

resourcestring
  SHello = 'Grüße, it''s me';

procedure Beep; deprecated 'Use Bell';
procedure Ring; overload;

implementation

end.
)";
    if (!from2005) {
        expected.replace(" sealed", "").replace("strict ", "").replace("  TNext = Integer experimental;\n", "");
        expected.replace("procedure Beep; deprecated 'Use Bell';", "procedure Beep; deprecated;");
    }
    if (d6)
        expected.replace(" deprecated;\n  public", "\n  public").replace("FTag: Integer library;", "FTag: Integer;");
    if (magic == D2006)
        expected.replace(" 'Use Bell'", "");
    if (magic != D2009 && magic != D12)
        expected.replace("'Grüße, it''s me'", "'It''s me'");
    compareLines(unitPascalText(unitPascalOf(legacyUnit(magic))), expected);
}

void TestUnitPascal::linkedValues_data()
{
    QTest::addColumn<uint32_t>("magic");
    QTest::newRow("Delphi 7") << D7;
    QTest::newRow("Delphi 2009") << D2009;
    QTest::newRow("XE2 Win64") << XE2Win64;
    QTest::newRow("Delphi 12") << D12;
}

void TestUnitPascal::linkedValues()
{
    QFETCH(uint32_t, magic);
    QString expected = R"(unit Links;

interface

type
  TProc = procedure;
  TNames = array[0..1] of string;

var
  Counter: Integer;

procedure Beep;

const
  Title: string = 'Grüße!';
  Empty: string = '';
  Name: PAnsiChar = 'abc';
  Hook: Pointer = @Counter;
  Handler: TProc = Beep;
  Kind: TClass = TObject;
  Nothing: TObject = nil;
  Pair: TNames = ('a', 'b');

implementation

end.
)";
    if (magic == D7)
        expected.replace("Grüße!", "Hello!");
    compareLines(unitPascalText(unitPascalOf(linkedUnit(magic))), expected);
}

void TestUnitPascal::generics_data()
{
    QTest::addColumn<uint32_t>("magic");
    QTest::newRow("Delphi 2009") << D2009;
    QTest::newRow("XE2 Win64") << XE2Win64;
    QTest::newRow("Delphi 12") << D12;
}

void TestUnitPascal::generics()
{
    QFETCH(uint32_t, magic);
    const QString expected = R"(unit Boxes;

interface

type
  TBox<T> = class(TObject)
  public
    FItem: T;
    function Get: T;
  end;

  TKeyed<K: IInterface; V> = record
    Key: K;
    Value: V;
  end;

  TUtil = class(TObject)
  public
    function Twice<T>(X: T): T;
  end;

implementation

end.
)";
    const UnitPascal unit = unitPascalOf(boxesUnit(magic));
    compareLines(unitPascalText(unit), expected);
    if (QTest::currentTestFailed())
        return;
    // The declarations go by their names without the parameter count.
    QVERIFY(declarationText(unit, "TBox"));
    QVERIFY(declarationText(unit, "TKeyed.Value"));
}

void TestUnitPascal::nestedDeclarations_data()
{
    QTest::addColumn<uint32_t>("magic");
    QTest::newRow("Delphi 2006") << D2006;
    QTest::newRow("Delphi 2009") << D2009;
    QTest::newRow("XE2 Win64") << XE2Win64;
    QTest::newRow("Delphi 12") << D12;
}

void TestUnitPascal::nestedDeclarations()
{
    QFETCH(uint32_t, magic);
    const QString expected = R"(unit Nest;

interface

type
  TOuter = class(TObject)
  private
    type
      TKind = (kOne, kTwo);
    const
      Limit = 10;
    var
      FKind: TKind;
  public
    type
      TInner = record
        X: Integer;
      end;
    const
      Start = kTwo;
    procedure Run;
  end;

implementation

end.
)";
    const UnitPascal unit = unitPascalOf(nestUnit(magic));
    compareLines(unitPascalText(unit), expected);
    if (QTest::currentTestFailed())
        return;
    // The members stay the fields, methods and properties.
    QCOMPARE(unit.declarations.size(), size_t{1});
    QCOMPARE(unit.declarations[0].members.size(), size_t{2});
}

void TestUnitPascal::cli()
{
    const QString path = m_tmp.filePath("Shapes.dcu");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(shapesUnit(D12)));
    file.close();

    const CliRun text = runCliWith({"unit", path});
    QCOMPARE(text.exitCode, 0);
    // Where the unit comes from as comments after its name, then the text.
    QVERIFY2(text.out.startsWith("unit Shapes;\n// Delphi 12 Athens, Win32"), text.out.constData());
    const QByteArray expected = QByteArray(ShapesText).replace("STRING", "UnicodeString");
    QVERIFY2(text.out.contains(expected.mid(QByteArray("unit Shapes;\n").size())), text.out.constData());

    const CliRun one = runCliWith({"unit", "--declaration", "TShapeBox.Area", path});
    QCOMPARE(one.exitCode, 0);
    QCOMPARE(one.out, QByteArray("function Area(const Scale: Integer): Integer;\n"));
    const CliRun missing = runCliWith({"unit", "--declaration", "TNothing", path});
    QCOMPARE(missing.exitCode, 1);
    QVERIFY2(missing.err.contains("declares no TNothing"), missing.err.constData());

    const CliRun json = runCliWith({"unit", "--json", path});
    QCOMPARE(json.exitCode, 0);
    const QJsonArray declarations = QJsonDocument::fromJson(json.out).object()["declarations"].toArray();
    QJsonObject box, scale, title;
    for (const QJsonValue& v : declarations) {
        const QJsonObject d = v.toObject();
        if (d["name"] == "TShapeBox")
            box = d;
        else if (d["name"] == "Scale")
            scale = d;
        else if (d["name"] == "Title")
            title = d;
    }
    QCOMPARE(title["value"].toString(), "'Shape''s'");
    QCOMPARE(title["text"].toString(), "Title = 'Shape''s';");
    QCOMPARE(scale["callingConvention"].toString(), "stdcall");
    QCOMPARE(scale["result"].toString(), "Integer");
    const QJsonArray params = scale["parameters"].toArray();
    QCOMPARE(params.size(), 3);
    const char* const modifiers[] = {"var", "const", "out"};
    for (int i = 0; i < 3; ++i)
        QCOMPARE(params[i].toObject()["modifier"].toString(), modifiers[i]);
    QVERIFY(params[0].toObject()["default"].isNull());

    const QJsonArray members = box["members"].toArray();
    QCOMPARE(members.size(), 6);
    const QJsonObject create = members[3].toObject();
    QCOMPARE(create["kind"].toString(), "constructor");
    QCOMPARE(create["visibility"].toString(), "public");
    QCOMPARE(create["parameters"].toArray()[0].toObject()["type"].toString(), "TComponent");
    QVERIFY(create["result"].isNull());
    QCOMPARE(members[5].toObject()["kind"].toString(), "property");
    QCOMPARE(members[5].toObject()["visibility"].toString(), "published");
    QCOMPARE(members[2].toObject()["visibility"].toString(), "protected");
}

// Types that refer to each other without end, or to numbers the unit does
// not hold, still give text: the nesting is cut, the unknown is marked.
void TestUnitPascal::hostileTypes()
{
    DcuBuilder b(D7);
    b.header().source("Loop.pas").uses(false, "System", {{"Integer", true}});
    // Type 2 points at type 3, which points back at 2; neither has a name.
    const uint32_t first = b.pointerType(3);
    b.pointerType(first);
    b.variable(0x20, "Spin", first);
    b.typeName("TNowhere", b.pointerType(999));
    b.variable(0x20, "Lost", 4242);
    const std::string bytes = b.end().finish();
    Result<DcuUnit> unit = readDcu(ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    QVERIFY(unit.ok() && unit->complete);
    const std::string text = unitPascalText(writeUnitPascal(*unit));
    QVERIFY2(text.find("  Spin: ^^^^^^^^^^^^^^^^?;") != std::string::npos, text.c_str());
    QVERIFY2(text.find("  TNowhere = ^?;") != std::string::npos, text.c_str());
    QVERIFY2(text.find("  Lost: ?;") != std::string::npos, text.c_str());
}

QTEST_GUILESS_MAIN(TestUnitPascal)
#include "tst_unitpascal.moc"
