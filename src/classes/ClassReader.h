#pragma once
// The classes of a package read from its own data, without running
// anything: every class whose virtual method table (VMT) the package
// exports, and for one class its size, parent and published part.
//
// Where a class lies: the export "@Unit@TClass@" (dotted units split by
// '@', "@System@Classes@TComponent@"; Delphi 3: "Unit..TClass@HASH") gives
// the address of its VMT. The VMT's header lies before that address,
// pointer-sized slots in this order: SelfPtr, IntfTable, AutoTable,
// InitTable, TypeInfo, FieldTable, MethodTable, DynamicTable, ClassName,
// InstanceSize, Parent, then the virtual methods that the compiler's
// System unit declares. SelfPtr's distance from the VMT grew with those
// methods: 64 bytes (Delphi 3), 76 (Delphi 4 to 2007), 88 (2009 on) in
// 32-bit packages; 176, or 200 where the run-time library adds three
// pointers for C++, in 64-bit ones. Pointers in the file are addresses at
// the image base; a pointer to another package's data points at an import
// address table slot, whose import names what it points at.
//
// Every read is checked against the file: a damaged VMT or damaged type
// information fails for that class (kind Malformed, one line naming the
// class and the RVA of what is damaged), never reads outside the file.
// Names are UTF-8 here: 8-bit names (before Delphi 2009) are converted
// from the 8-bit code page.

#include "package/PackageImage.h"
#include "util/Result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

// A class whose VMT the package exports, named as the export spells it.
struct ClassRef {
    std::string name;       // "TAction"; for a nested class its own name
    std::string unit;       // the segments before it, joined with '.': "System.Classes"
    uint32_t vmtRva = 0;    // the export's address
    std::string exportName; // as stored
};

// How a package lays out its VMTs and type information.
struct ClassFormat {
    uint32_t pointerSize = 4;
    uint32_t selfPtrDistance = 0; // 0: no VMT of the package reads at any known distance
    bool utf8Names = false;       // Delphi 2009 on
    // Whether type information carries the extended property block (Delphi
    // 2010 on); nullopt: not known, read when it reads cleanly.
    std::optional<bool> extendedRtti;
};

// A class named by an import or a class of this package. An import by
// ordinal gives only the package.
struct ClassName {
    std::string name;
    std::string unit;
    std::string package;            // the package that holds it (this one's file name when local)
    std::optional<uint32_t> vmtRva; // when it is in this package
    std::string importName;         // the import's symbol when it is in another package
};

// How a property is read or written, or whether it is stored.
struct PropertyAccess {
    enum class Kind : uint8_t { Field, Virtual, Method };
    Kind kind = Kind::Field;
    uint64_t value = 0;     // field offset, VMT offset of the virtual method, or the method's RVA
    std::string exportName; // a method's export name when an export has its address
};

enum class Visibility : uint8_t { Private, Protected, Public, Published };

struct PublishedProperty {
    std::string name;
    std::string typeName; // empty when the type information cannot be named
    std::optional<PropertyAccess> read;
    std::optional<PropertyAccess> write;
    // stored: a constant (storedConstant) or decided by a field or method.
    std::optional<bool> storedConstant;
    std::optional<PropertyAccess> storedBy;
    std::optional<int32_t> index;        // none: $80000000
    std::optional<int32_t> defaultValue; // none (nodefault): $80000000
    // The default as the type names it: an enumeration's element
    // ("alClient", "True"), a set's elements ("[akLeft, akTop]"); empty
    // when there is no default or the type information names no elements.
    std::string defaultName;
    int16_t nameIndex = 0;
};

// An entry of the extended property block (Delphi 2010 on): every property
// with extended information, published or not.
struct ExtendedProperty {
    std::string name;
    Visibility visibility = Visibility::Private;
};

struct PublishedMethod {
    std::string name;
    uint32_t rva = 0;
    std::string exportName;
};

struct PublishedField {
    std::string name;
    uint32_t offset = 0;
    std::string className; // empty when the class table does not name one
};

struct ImplementedInterface {
    std::string guid; // "{00000000-0000-0000-C000-000000000046}"
    int32_t offset = 0;
};

struct ClassAnatomy {
    std::string name;
    std::string unit; // from the type information when there is one, else from the export name
    uint32_t vmtRva = 0;
    uint64_t instanceSize = 0;
    std::optional<ClassName> parent; // none: System.TObject
    bool hasTypeInfo = false;
    uint16_t propertyCount = 0;                // published properties, inherited ones included
    std::vector<PublishedProperty> properties; // this class's own, in stored order
    std::vector<ExtendedProperty> extendedProperties;
    std::vector<PublishedMethod> methods;
    std::vector<PublishedField> fields;
    std::vector<ImplementedInterface> interfaces;
};

// Reads the classes of one package: indexes its exports and imports once
// and finds its VMT layout, then reads any number of classes. The package
// must have read its export directory and must outlive the reader.
class ClassReader {
public:
    // packageVersion (e.g. 140 for Delphi 2010) decides what the layout
    // alone cannot: whether a 32-bit 2009-style file has extended property
    // data.
    explicit ClassReader(const PackageImage& package, std::optional<int> packageVersion = {});
    ~ClassReader();
    ClassReader(const ClassReader&) = delete;
    ClassReader& operator=(const ClassReader&) = delete;

    // Every class with a VMT export, in export-name order.
    const std::vector<ClassRef>& classes() const;
    // The class whose VMT export is named exportName; nullptr when none is.
    const ClassRef* findByExport(std::string_view exportName) const;
    // The class named so in that unit, ignoring ASCII case (an import spells
    // a unit in its mangled case, "Stdctrls"); nullptr when none is.
    const ClassRef* find(std::string_view unit, std::string_view name) const;
    // The file name of the package ("vcl70.bpl"), as local classes name it.
    const std::string& packageFile() const;
    const ClassFormat& format() const;
    // Fails as Malformed when the class's VMT or type information is
    // damaged, or as NotFound when the package has no readable VMT layout.
    Result<ClassAnatomy> read(const ClassRef& ref) const;

private:
    struct Index;
    std::unique_ptr<Index> m_index;
};

// Every class with a VMT export (no reading of the VMTs themselves).
std::vector<ClassRef> listVmtClasses(const PackageImage& package);

// One class, with a reader made for the call.
Result<ClassAnatomy> readClassAnatomy(const PackageImage& package, const ClassRef& ref);

} // namespace quillon
