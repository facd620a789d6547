// Class anatomy read from a package's own data: the classes its VMT exports
// name, the SelfPtr distance of each compiler generation (found by majority,
// not fooled by a VMT address that other data puts at a shorter distance),
// and for one class its size, parent, published properties, methods,
// fields, interfaces and extended property visibility; damaged VMTs and
// type information fail for that class with the RVA of the damage.

#include "classes/ClassReader.h"
#include "support/ClassImageBuilder.h"

#include <QTemporaryDir>
#include <QTest>

using namespace quillon;
using namespace quillon::test;

// Lets the _data functions store a whole ClassImageStyle in a test table column and QFETCH take it
// out again. It stands at global scope because the macro specializes a Qt template.
Q_DECLARE_METATYPE(ClassImageStyle)

namespace {

// The first eight bytes are zero, so the text expected at the end of the TBase checks,
// {00000000-0000-0000-C000-000000000046}, is the same whichever byte order the reader uses for
// them. The last eight appear in the text in stored order.
const std::array<uint8_t, 16> kGuid = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                       0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// Must name the same unit as the prefixes in member(), or the planned methods would be exported
// under another unit than their class. The dotted form checks that a unit of two parts is put
// together again from its export name.
std::string unitOf(const ClassImageStyle& style)
{
    return style.delphi3Names ? "DemoBase" : "Demo.Base";
}

// Builds the export name of a method. For TBase.GetTag with signature qqrv this gives
// "@Demo@Base@TBase@GetTag$qqrv"; with Delphi 3 names it gives "DemoBase.TBase.GetTag@1234" and
// the signature is not used. Plans and expectations both call it, so the two cannot drift apart.
std::string member(const ClassImageStyle& style, const std::string& cls, const std::string& name,
                   const std::string& signature)
{
    if (style.delphi3Names)
        return "DemoBase." + cls + "." + name + "@1234";
    return "@Demo@Base@" + cls + "@" + name + "$" + signature;
}

// Three classes: TBase (parent imported, everything published), TChild
// (parent TBase, no type information) and TGrand (parent TChild, type
// information without own properties). Each has a published method, so
// with the method table behind the VMT every class has its own address at
// VMT-64.
ClassImage richImage(const ClassImageStyle& style)
{
    const bool d3 = style.delphi3Names;
    ClassImageBuilder b(style);
    // The plans below refer to these symbols by position: {0, 0} is the component class, used as
    // the parent of TBase and as the class of Button1, and {0, 1} is Integer, used as the type of
    // Tag. Reordering the list changes what those pairs mean.
    b.imports({{d3 ? "VCL30.dpl" : "rtl70.bpl",
                {{d3 ? "Controls..TGraphicControl@7DC296FA" : "@Classes@TComponent@", 1},
                 {d3 ? "System.Integer@5A5A5A5A" : "@$xp$14System@Integer", 2}}}});
    ClassPlan base;
    base.unit = unitOf(style);
    base.name = "TBase";
    base.instanceSize = 0x68;
    base.parent.imported = {{0, 0}};
    // Stored, index and default are left out here. readsEveryStyle expects this to read as stored
    // True, with no index and no default value.
    PropertyPlan caption{
        "Caption",
        "String",
        {},
        {AccessPlan::Kind::Field, 0x64, {}},
        {AccessPlan::Kind::Method, 0, member(style, "TBase", "SetCaption", "qqrx17System@AnsiString")}};
    // Both accessors are virtual, so what is read back is a slot offset and not a code address.
    // The stored method has an empty name: it has an address but no export, and its exportName
    // must come back empty. The last three values are the index, the default and the name index.
    PropertyPlan width{"Width",
                       "Integer",
                       {},
                       {AccessPlan::Kind::Virtual, 0x10, {}},
                       {AccessPlan::Kind::Virtual, 0x14, {}},
                       {AccessPlan::Kind::Method, 0, ""},
                       3,
                       0x40,
                       1};
    // The type is given by import only, so its name has to come from the import symbol. Stored is
    // the constant 0, which reads as False, and the default is 0, which must read as a default
    // value and not as a missing one.
    PropertyPlan tag{"Tag",
                     "",
                     std::pair<size_t, size_t>{0, 1},
                     {AccessPlan::Kind::Method, 0, member(style, "TBase", "GetTag", "qqrv")},
                     {AccessPlan::Kind::Field, 0x20, {}},
                     {AccessPlan::Kind::Constant, 0, {}},
                     INT32_MIN,
                     0,
                     2};
    // The order is relied on elsewhere: readsEveryStyle takes the properties by position, and
    // damaged() computes the place of the extended data from the three records and the lengths of
    // their names.
    base.properties = {caption, width, tag};
    // The numbers are visibilities: 3 is expected back as Published and 0 as Private. They are
    // expected back only for styles with extendedRtti; for the others the list must read as empty.
    base.extended = {{"Caption", 3}, {"Secret", 0}};
    // Click has an export and Hidden has none, so the reader must give an address for both but an
    // export name only for the first.
    base.methods = {{"Click", member(style, "TBase", "Click", "qqrp14System@TObject")}, {"Hidden", ""}};
    // Button1 takes its class from the import table, while Child names a class of this image that
    // is added only after TBase.
    base.fields = {{"Button1", 0x30, {"", std::pair<size_t, size_t>{0, 0}}}, {"Child", 0x34, {"TChild", {}}}};
    base.interfaces = {kGuid};
    b.addClass(base);
    // TChild is the class without type information, so the reader has to get its name, size,
    // parent and method from the VMT alone.
    b.addClass({unitOf(style), "TChild", 0x70, {"TBase", {}}, false, 0xFFFF, {}, {}, {{"Ping", ""}}, {}, {}});
    // The 3 is the property count including inherited ones. The class adds none of its own, so the
    // test expects propertyCount 3 together with an empty property list.
    b.addClass({unitOf(style), "TGrand", 0x70, {"TChild", {}}, true, 3, {}, {}, {{"Pong", ""}}, {}, {}});
    // The classes of the image keep the order of the addClass calls, and the tests rely on
    // classes[0] being TBase.
    return b.build();
}

// Keeps an opened package together with the folder its file lies in. Members are destroyed in
// reverse order, so the package goes before the folder is removed. Anything built on the package
// must not outlive this object.
struct Opened {
    QTemporaryDir dir;
    std::optional<PackageImage> package;
};

// Writes the image and opens it as a package with its export view read;
// nullptr when it does not open.
const PackageImage* openImage(Opened& o, const PeFile& file, const char* name = "Demo.bpl")
{
    // The file name matters beyond the path: the reader reports it as the package of a parent
    // found in the same image, which is why TChild's parent is expected in "Demo.bpl".
    const std::string path = o.dir.filePath(name).toStdString();
    file.writeTo(path);
    auto opened = PackageImage::open(path);
    if (!opened)
        return nullptr;
    // The package is moved to its final place first and its exports are read there, so the pointer
    // returned below stays valid as long as the Opened object does. A second call with the same
    // object would replace the package behind an earlier pointer.
    o.package.emplace(std::move(*opened));
    o.package->readExportDirectory();
    return &*o.package;
}

// Compares the class name only, not the unit, and returns the first match, so the classes of an
// image need different names here. The result points into the reader's list. Callers that
// dereference it directly rely on the class being listed.
const ClassRef* findClass(const ClassReader& reader, const std::string& name)
{
    for (const ClassRef& c : reader.classes())
        if (c.name == name)
            return &c;
    return nullptr;
}

// Each row gives the image's style, the distance the reader must find and the version it is told.
// An empty version means that it has to manage without one; the two Delphi 2010 rows expect the
// same distance with and without it.
void addStyleRows()
{
    QTest::addColumn<ClassImageStyle>("style");
    QTest::addColumn<uint32_t>("distance");
    QTest::addColumn<std::optional<int>>("version");
    QTest::newRow("Delphi 3") << ClassImageStyle{false, 64, true, false, false} << 64u << std::optional<int>();
    QTest::newRow("Delphi 7") << ClassImageStyle{false, 76, false, false, false} << 76u << std::optional<int>(70);
    // No own virtual methods: the method table starts at the VMT, so the
    // slot at VMT-64 holds the VMT's address.
    QTest::newRow("Delphi 2009, method table behind the VMT")
        << ClassImageStyle{false, 88, false, false, true} << 88u << std::optional<int>();
    QTest::newRow("Delphi 2010") << ClassImageStyle{false, 88, false, true, false} << 88u << std::optional<int>(140);
    QTest::newRow("Delphi 2010, version not known")
        << ClassImageStyle{false, 88, false, true, true} << 88u << std::optional<int>();
    QTest::newRow("Win64") << ClassImageStyle{true, 176, false, true, false} << 176u << std::optional<int>();
    // The 24 bytes more than in the row above are three slots of 8 bytes. In the 32-bit rows the
    // step from 76 to 88 is likewise three slots, of 4 bytes each.
    QTest::newRow("Win64 with C++ slots")
        << ClassImageStyle{true, 200, false, true, true} << 200u << std::optional<int>();
    // The layout of the fuzz seeds: 1 KB a class.
    QTest::newRow("Win64, small blocks") << ClassImageStyle{true, 200, false, true, false, 0x400} << 200u
                                         << std::optional<int>();
}

} // namespace

Q_DECLARE_METATYPE(std::optional<int>)

class TestClassAnatomy : public QObject {
    Q_OBJECT
private slots:
    void readsEveryStyle_data() { addStyleRows(); }
    void readsEveryStyle();
    void listsNestedAndDottedNames();
    void namesAreUtf8_data();
    void namesAreUtf8();
    void majorityDecidesTheDistance();
    void damaged_data();
    void damaged();
};

// Writes the same three planned classes in the style of the row, opens the file as a package and
// compares what the reader returns with the plan. Only names, distance and extended data may
// differ between rows; expected addresses are taken from the built image because they move with
// the layout.
void TestClassAnatomy::readsEveryStyle()
{
    QFETCH(ClassImageStyle, style);
    QFETCH(uint32_t, distance);
    QFETCH(std::optional<int>, version);
    const ClassImage image = richImage(style);
    Opened o;
    const PackageImage* opened = openImage(o, image.file);
    QVERIFY(opened);
    const PackageImage& package = *opened;

    // The classes are listed once by the free function and once through the reader, and both have
    // to find the same number.
    const std::vector<ClassRef> listed = listVmtClasses(package);
    ClassReader reader(package, version);
    QCOMPARE(reader.classes().size(), size_t(3));
    QCOMPARE(listed.size(), size_t(3));
    QCOMPARE(reader.format().selfPtrDistance, distance);
    // Names count as UTF-8 from distance 88 on: 64 and 76 give false, while 88, 176 and 200 give
    // true.
    QCOMPARE(reader.format().utf8Names, distance >= 88);
    for (const char* name : {"TBase", "TChild", "TGrand"}) {
        const ClassRef* ref = findClass(reader, name);
        QVERIFY(ref);
        QCOMPARE(ref->unit, unitOf(style));
    }

    // TBase: everything published, parent in another package.
    const ClassRef& baseRef = *findClass(reader, "TBase");
    QCOMPARE(baseRef.vmtRva, image.classes[0].vmt);
    const auto base = reader.read(baseRef);
    QVERIFY2(base, base ? "" : base.error().c_str());
    QCOMPARE(base->name, std::string("TBase"));
    QCOMPARE(base->unit, unitOf(style));
    QCOMPARE(base->instanceSize, uint64_t(0x68));
    QVERIFY(base->parent);
    // Unit and class are split out of the import symbol: "@Classes@TComponent@" gives Classes and
    // TComponent, and "Controls..TGraphicControl@7DC296FA" gives Controls and TGraphicControl. The
    // package is the name of the imported library.
    QCOMPARE(base->parent->name, std::string(style.delphi3Names ? "TGraphicControl" : "TComponent"));
    QCOMPARE(base->parent->unit, std::string(style.delphi3Names ? "Controls" : "Classes"));
    QCOMPARE(base->parent->package, std::string(style.delphi3Names ? "VCL30.dpl" : "rtl70.bpl"));
    // The parent's VMT lies in another package, so there is no RVA for it in this one. TChild's
    // parent below is the opposite case and must have one.
    QVERIFY(!base->parent->vmtRva);
    QVERIFY(base->hasTypeInfo);
    QCOMPARE(base->propertyCount, uint16_t(3));
    QCOMPARE(base->properties.size(), size_t(3));

    using K = PropertyAccess::Kind;
    const PublishedProperty& caption = base->properties[0];
    QCOMPARE(caption.name, std::string("Caption"));
    QCOMPARE(caption.typeName, std::string("String"));
    QVERIFY(caption.read && caption.read->kind == K::Field && caption.read->value == 0x64);
    const std::string setCaption = member(style, "TBase", "SetCaption", "qqrx17System@AnsiString");
    QVERIFY(caption.write && caption.write->kind == K::Method);
    // The image stores an address, but the reader reports an RVA, which is what methodRva returns
    // for the export name.
    QCOMPARE(caption.write->value, uint64_t(image.methodRva(setCaption)));
    QCOMPARE(caption.write->exportName, setCaption);
    QCOMPARE(caption.storedConstant, std::optional<bool>(true));
    QVERIFY(!caption.index && !caption.defaultValue);

    const PublishedProperty& width = base->properties[1];
    QCOMPARE(width.typeName, std::string("Integer"));
    QVERIFY(width.read && width.read->kind == K::Virtual && width.read->value == 0x10);
    QVERIFY(width.write && width.write->kind == K::Virtual && width.write->value == 0x14);
    // A stored clause is either a constant or a method: here storedBy is set and storedConstant
    // stays empty, the reverse of Caption.
    QVERIFY(!width.storedConstant && width.storedBy && width.storedBy->kind == K::Method);
    QVERIFY(width.storedBy->exportName.empty());
    QCOMPARE(width.index, std::optional<int32_t>(3));
    QCOMPARE(width.defaultValue, std::optional<int32_t>(0x40));
    QCOMPARE(width.nameIndex, int16_t(1));

    const PublishedProperty& tag = base->properties[2];
    QCOMPARE(tag.typeName, std::string("Integer")); // named by the import
    QCOMPARE(tag.read->exportName, member(style, "TBase", "GetTag", "qqrv"));
    QVERIFY(tag.write && tag.write->kind == K::Field && tag.write->value == 0x20);
    QCOMPARE(tag.storedConstant, std::optional<bool>(false));
    QCOMPARE(tag.defaultValue, std::optional<int32_t>(0));

    if (style.extendedRtti) {
        QCOMPARE(base->extendedProperties.size(), size_t(2));
        QCOMPARE(base->extendedProperties[0].name, std::string("Caption"));
        QCOMPARE(base->extendedProperties[0].visibility, Visibility::Published);
        QCOMPARE(base->extendedProperties[1].name, std::string("Secret"));
        QCOMPARE(base->extendedProperties[1].visibility, Visibility::Private);
    } else {
        QVERIFY(base->extendedProperties.empty());
    }

    QCOMPARE(base->methods.size(), size_t(2));
    const std::string click = member(style, "TBase", "Click", "qqrp14System@TObject");
    QCOMPARE(base->methods[0].name, std::string("Click"));
    QCOMPARE(base->methods[0].rva, image.methodRva(click));
    QCOMPARE(base->methods[0].exportName, click);
    QCOMPARE(base->methods[1].name, std::string("Hidden"));
    QVERIFY(base->methods[1].exportName.empty());

    QCOMPARE(base->fields.size(), size_t(2));
    QCOMPARE(base->fields[0].name, std::string("Button1"));
    QCOMPARE(base->fields[0].offset, 0x30u);
    QCOMPARE(base->fields[0].className, std::string(style.delphi3Names ? "TGraphicControl" : "TComponent"));
    QCOMPARE(base->fields[1].className, std::string("TChild"));

    QCOMPARE(base->interfaces.size(), size_t(1));
    QCOMPARE(base->interfaces[0].guid, std::string("{00000000-0000-0000-C000-000000000046}"));

    // TChild: no type information; the parent in this package.
    const auto child = reader.read(*findClass(reader, "TChild"));
    QVERIFY2(child, child ? "" : child.error().c_str());
    QVERIFY(!child->hasTypeInfo);
    QVERIFY(child->properties.empty());
    QCOMPARE(child->instanceSize, uint64_t(0x70));
    // The parent is found inside this image, so besides its name the reader must give this
    // package's file name and the RVA of TBase's VMT.
    QCOMPARE(child->parent->name, std::string("TBase"));
    QCOMPARE(child->parent->package, std::string("Demo.bpl"));
    QCOMPARE(child->parent->vmtRva, std::optional<uint32_t>(image.classes[0].vmt));
    QCOMPARE(child->methods.size(), size_t(1));

    // TGrand: inherited properties only.
    const auto grand = reader.read(*findClass(reader, "TGrand"));
    QVERIFY2(grand, grand ? "" : grand.error().c_str());
    QVERIFY(grand->hasTypeInfo);
    QCOMPARE(grand->propertyCount, uint16_t(3));
    QVERIFY(grand->properties.empty());
    QCOMPARE(grand->parent->name, std::string("TChild"));
}

void TestClassAnatomy::listsNestedAndDottedNames()
{
    // For a nested class everything before the last part counts as the unit, here
    // "System.Rtti.TVirtualInterface", and only TImplInfo is the class name.
    ClassImageBuilder b({false, 88, false, false, false});
    b.addClass({"System.Rtti.TVirtualInterface", "TImplInfo", 16, {}, false, 0xFFFF, {}, {}, {}, {}, {}});
    b.addClass({"System.Classes", "TComponent", 16, {}, false, 0xFFFF, {}, {}, {}, {}, {}});
    const ClassImage image = b.build();
    Opened o;
    const PackageImage* opened = openImage(o, image.file);
    QVERIFY(opened);
    const PackageImage& package = *opened;
    const std::vector<ClassRef> listed = listVmtClasses(package);
    QCOMPARE(listed.size(), size_t(2));
    // TImplInfo was added first but is expected second: the list is in the order of the export
    // names, where "@System@Classes" sorts before "@System@Rtti".
    QCOMPARE(listed[0].exportName, std::string("@System@Classes@TComponent@"));
    QCOMPARE(listed[0].unit, std::string("System.Classes"));
    QCOMPARE(listed[0].name, std::string("TComponent"));
    QCOMPARE(listed[1].unit, std::string("System.Rtti.TVirtualInterface"));
    QCOMPARE(listed[1].name, std::string("TImplInfo"));
    const auto nested = readClassAnatomy(package, listed[1]);
    QVERIFY2(nested, nested ? "" : nested.error().c_str());
    QVERIFY(!nested->parent); // a root class
}

void TestClassAnatomy::namesAreUtf8_data()
{
    // Names stored in 8 bits before Delphi 2009 (shown in the code page,
    // CP1252 in the tests), in UTF-8 from then on.
    QTest::addColumn<uint32_t>("distance");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("Delphi 7, 8-bit") << 76u << QByteArray("Caf\xE9");
    // The two bytes C3 A9 are the UTF-8 form of U+00E9: the low 5 bits of C3 are 3, the low 6 bits
    // of A9 are 0x29, and 3 * 64 + 0x29 is 0xE9. Both rows must therefore end in the same text.
    QTest::newRow("Delphi 2009, UTF-8") << 88u << QByteArray("Caf\xC3\xA9");
}

void TestClassAnatomy::namesAreUtf8()
{
    QFETCH(uint32_t, distance);
    QFETCH(QByteArray, stored);
    ClassImageBuilder b({false, distance, false, false, false});
    // The stored bytes are used for a method and, on the next line, for a property, because the
    // two names come from different tables and each has to be converted.
    ClassPlan c{"Demo", "TCup", 16, {}, true, 0xFFFF, {}, {}, {{stored.toStdString(), ""}}, {}, {}};
    c.properties = {{stored.toStdString(), "Integer", {}, {AccessPlan::Kind::Field, 4, {}}, {}}};
    b.addClass(c);
    const ClassImage image = b.build();
    Opened o;
    const PackageImage* opened = openImage(o, image.file);
    QVERIFY(opened);
    const auto a = readClassAnatomy(*opened, listVmtClasses(*opened).at(0));
    QVERIFY2(a, a ? "" : a.error().c_str());
    QCOMPARE(QString::fromStdString(a->properties.at(0).name), QStringLiteral("Caf\u00E9"));
    QCOMPARE(QString::fromStdString(a->methods.at(0).name), QStringLiteral("Caf\u00E9"));
}

void TestClassAnatomy::majorityDecidesTheDistance()
{
    // Three Delphi 7 classes; the first also reads completely at 64 (SelfPtr,
    // ClassName and InstanceSize all in place there). The file still reads
    // at 76, and so does that class.
    ClassImageBuilder b({false, 76, false, false, false});
    for (const char* name : {"TAlpha", "TBeta", "TGamma"})
        b.addClass({"Demo", name, 16, {}, false, 0xFFFF, {}, {}, {}, {}, {}});
    ClassImage image = b.build();
    const ClassPlace& alpha = image.classes[0];
    // Where the header would start if the distance were 64. The real header starts at VMT-76, so
    // this is its slot 3, and the writes at slots 8 and 9 counted from here land on real slots 11
    // and 12. The real SelfPtr, ClassName, InstanceSize and parent stay intact, and the class
    // still reads at 76.
    const uint32_t at64 = alpha.vmt - 64;
    // A SelfPtr holds the full address of the VMT, so the image base 0x400000 is added to the RVA.
    image.file.put32(image.offsetOf(at64), 0x400000 + alpha.vmt);
    image.file.put32(image.offsetOf(at64 + 8 * 4), image.file.get32(image.offsetOf(alpha.header + 8 * 4)));
    image.file.put32(image.offsetOf(at64 + 9 * 4), 16);
    Opened o;
    const PackageImage* opened = openImage(o, image.file);
    QVERIFY(opened);
    const PackageImage& package = *opened;
    ClassReader reader(package);
    // One class fits at 64 and three fit at 76, so 76 has to win although 64 is the shorter
    // distance.
    QCOMPARE(reader.format().selfPtrDistance, 76u);
    const auto a = reader.read(*findClass(reader, "TAlpha"));
    QVERIFY2(a, a ? "" : a.error().c_str());
    QCOMPARE(a->instanceSize, uint64_t(16));
}

void TestClassAnatomy::damaged_data()
{
    // A 2010-style TBase with one u32 overwritten: where (a part of the
    // class and an offset into it) and with what; the failure's text names
    // the damaged part.
    QTest::addColumn<QString>("part");
    QTest::addColumn<uint32_t>("offset");
    QTest::addColumn<uint32_t>("value");
    QTest::addColumn<QString>("text");
    // Address slots of this image hold 0x400000 plus an RVA, so this value stands for RVA
    // 0x7FBF0000, far past the end of the image.
    const uint32_t outside = 0x7FFF0000;
    // The slot no longer holds the VMT's own address, which is the mark by which a VMT is
    // recognized.
    QTest::newRow("SelfPtr") << "header" << 0u << 0x12345678u << "virtual method table";
    QTest::newRow("ClassName outside") << "header" << 8 * 4u << outside << "virtual method table";
    QTest::newRow("instance size") << "header" << 9 * 4u << 0x7FFFFFFFu << "virtual method table";
    QTest::newRow("parent outside") << "header" << 10 * 4u << outside << "parent";
    QTest::newRow("type information outside") << "header" << 4 * 4u << outside << "type information";
    QTest::newRow("type information of another class")
        << "header" << 4 * 4u << 0x400000u + 0x103000u << "type information";
    QTest::newRow("property count past the end") << "ownCount" << 0u << 0xFFFFu << "property table";
    QTest::newRow("property type outside") << "firstProperty" << 0u << outside << "type of property Caption";
    // A property record starts with four addresses of 4 bytes: type, read, write and stored, so
    // offset 8 is the write accessor. The value 0x10 lies below the image base and cannot be the
    // address of a method in the image.
    QTest::newRow("write method outside") << "firstProperty" << 8u << 0x10u << "access of property Caption";
    QTest::newRow("extended entry outside") << "extended" << 1u << outside << "extended property data";
    QTest::newRow("method table outside") << "header" << 6 * 4u << outside << "method table";
    QTest::newRow("method count past the end") << "methodTable" << 0u << 0xFFFFu << "method table";
    // Offset 2 follows the u16 count and is the length of the first entry. A length of 3 cannot
    // hold the length field itself (2 bytes) and the method's address (4 bytes).
    QTest::newRow("method entry too short") << "methodTable" << 2u << 3u << "method table";
    QTest::newRow("field class table outside") << "fieldTable" << 2u << outside << "field class table";
    QTest::newRow("field count past the end") << "fieldTable" << 0u << 0xFFFFu << "field table";
    QTest::newRow("interface count past the end") << "interfaceTable" << 0u << 0x10000000u << "interface table";
}

void TestClassAnatomy::damaged()
{
    QFETCH(QString, part);
    QFETCH(uint32_t, offset);
    QFETCH(uint32_t, value);
    QFETCH(QString, text);
    ClassImage image = richImage({false, 88, false, true, false});
    const ClassPlace& base = image.classes[0];
    // The property count is the u16 just before the first record. For "extended", each of the
    // three records has four addresses (16 bytes) and 10 bytes of index, default and name index,
    // then its name with a length byte: 8 for Caption, 6 for Width, 4 for Tag. With the 2 bytes of
    // the extended count this is 78 + 18 + 2 = 98 bytes after the first record.
    uint32_t at = 0;
    if (part == "header")
        at = base.header;
    else if (part == "ownCount")
        at = base.firstProperty - 2;
    else if (part == "firstProperty")
        at = base.firstProperty;
    else if (part == "extended") // the first entry, after Tag (the last own record)
        at = base.firstProperty + 3 * (4 * 4 + 10) + 8 + 6 + 4 + 2;
    else if (part == "methodTable")
        at = base.methodTable;
    else if (part == "fieldTable")
        at = base.fieldTable;
    else if (part == "interfaceTable")
        at = base.interfaceTable;
    // Stops a row whose part name matches none of the branches, which would otherwise overwrite
    // bytes near the start of the image.
    QVERIFY(at != 0);
    if (part == "ownCount" || part == "methodTable" || part == "fieldTable") {
        // u16 fields
        image.file.put16(image.offsetOf(at + offset), static_cast<uint16_t>(value));
    } else {
        image.file.put32(image.offsetOf(at + offset), value);
    }
    Opened o;
    const PackageImage* opened = openImage(o, image.file);
    QVERIFY(opened);
    const PackageImage& package = *opened;
    ClassReader reader(package, 140);
    // Holds even in the row that destroys TBase's SelfPtr, because TChild and TGrand still fit at
    // 88. TBase must also stay listed, or there would be nothing to read and fail on.
    QCOMPARE(reader.format().selfPtrDistance, 88u);
    const auto a = reader.read(*findClass(reader, "TBase"));
    QVERIFY(!a);
    QCOMPARE(a.kind(), ErrorKind::Malformed);
    QVERIFY2(QString::fromStdString(a.error()).contains(text), a.error().c_str());
    // The failure has to say where the damage is, not only what it is. TGrand, read next, descends
    // from TBase through TChild, so reading a class must not depend on its ancestors being intact.
    QVERIFY(a.failure().offset);
    // The other classes still read.
    QVERIFY(reader.read(*findClass(reader, "TGrand")));
}

// The tests need no window, so this main runs them without a GUI application and they work where
// there is no display.
QTEST_GUILESS_MAIN(TestClassAnatomy)
#include "tst_classanatomy.moc"
