#pragma once
// Builds packages whose data hold classes as a Delphi compiler lays them
// out: virtual method tables (VMTs) with their headers, type information
// with published properties (and the extended block of Delphi 2010 on),
// method, field and interface tables, and imports of classes and types of
// other packages. The exports name each VMT in the style asked for.
//
// Layout: one data section at 0x100000, in blocks of blockSize bytes (4 KB
// unless asked). The first block holds the type information of property
// types (each behind a pointer, as a type reference needs), then from its
// middle code addresses (16 "ret" bytes each). Class i gets block i + 1:
// its type information from the block's start (with the property records
// that only the extended block names after it), its VMT in the middle with the
// header before it, then (unless the method table comes right behind the
// VMT) two virtual method slots, then its tables. The import section lies
// at 0x200000.
//
// Example, a Delphi 7-style class with an imported parent:
//   ClassImageBuilder b({.selfPtrDistance = 76});
//   b.imports({{"rtl70.bpl", {{"@Classes@TComponent@", 1}}}});
//   b.addClass({.unit = "Demo", .name = "TThing", .parent = {.imported = {{0, 0}}}});
//   ClassImage image = b.build();

#include "support/PeBuilder.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillon::test {

struct ClassImageStyle {
    bool pe32Plus = false;
    uint32_t selfPtrDistance = 76;
    bool delphi3Names = false;         // "Unit..TClass@HASH" instead of "@Unit@TClass@"
    bool extendedRtti = false;         // the 2010+ extended property block after the own properties
    bool methodTableBehindVmt = false; // no own virtual methods: the method table starts at the VMT
    uint32_t blockSize = 0x1000;       // bytes per class (0x400 keeps a small image under 8 KB)
};

// A class of this image (by name) or an import (module, symbol index).
struct ClassLink {
    std::string local;
    std::optional<std::pair<size_t, size_t>> imported;
};

// A read, write or stored specifier.
struct AccessPlan {
    enum class Kind { None, Field, Virtual, Method, Constant, Raw } kind = Kind::None;
    uint64_t value = 0; // field offset, VMT offset, constant, or Raw's stored bytes
    std::string method; // Method: its export name (empty: a method without one)
};

struct PropertyPlan {
    std::string name;
    std::string localType; // type information in this image with that name
    std::optional<std::pair<size_t, size_t>> importedType;
    AccessPlan read, write, stored{AccessPlan::Kind::Constant, 1, {}};
    int32_t index = INT32_MIN;
    int32_t defaultValue = INT32_MIN;
    int16_t nameIndex = 0;
};

// An entry of the extended block: an own property by name, or a property
// record of its own when no own property has the name.
struct ExtendedPlan {
    std::string name;
    uint8_t flags = 3; // published
};

struct MethodPlan {
    std::string name;
    std::string exportName; // empty: not exported
};

struct FieldPlan {
    std::string name;
    uint32_t offset = 0;
    ClassLink cls;
};

struct ClassPlan {
    std::string unit;
    std::string name;
    uint32_t instanceSize = 12;
    ClassLink parent; // neither: no parent (TObject)
    bool typeInfo = true;
    uint16_t propertyCount = 0xFFFF; // PropCount; 0xFFFF: the own count
    std::vector<PropertyPlan> properties;
    std::vector<ExtendedPlan> extended;
    std::vector<MethodPlan> methods;
    std::vector<FieldPlan> fields;
    std::vector<std::array<uint8_t, 16>> interfaces;
};

// Where the parts of one class landed (RVAs).
struct ClassPlace {
    uint32_t vmt = 0;
    uint32_t header = 0; // SelfPtr slot; slot k at header + k * pointer size
    uint32_t typeInfo = 0;
    uint32_t firstProperty = 0; // the first own property record
    uint32_t methodTable = 0;
    uint32_t fieldTable = 0;
    uint32_t interfaceTable = 0;
};

struct ClassImage {
    PeFile file;
    std::vector<ClassPlace> classes;
    ImportSection imports;
    // The file offset of an RVA in the data or import section.
    size_t offsetOf(uint32_t rva) const;
    // The RVA the builder gave the method with this export name.
    std::vector<std::pair<std::string, uint32_t>> methodRvas;
    uint32_t methodRva(const std::string& exportName) const;
};

class ClassImageBuilder {
public:
    static constexpr uint32_t DataRva = 0x100000;
    static constexpr uint32_t ImportRva = 0x200000;

    explicit ClassImageBuilder(ClassImageStyle style) : m_style(style) {}
    ClassImageBuilder& imports(std::vector<ImportedModule> modules);
    ClassImageBuilder& addClass(ClassPlan plan);
    // Property types of this image: an enumeration with its element names,
    // a set of an enumeration. Any other local type is an integer type.
    ClassImageBuilder& enumType(std::string name, std::vector<std::string> elements);
    ClassImageBuilder& setType(std::string name, std::string elementType);
    // A package information table, so that the file loads as a package.
    ClassImageBuilder& package(PackageTable table);
    ClassImage build() const;

private:
    ClassImageStyle m_style;
    std::vector<ImportedModule> m_imports;
    std::vector<ClassPlan> m_classes;
    std::map<std::string, std::vector<std::string>> m_enums;
    std::map<std::string, std::string> m_sets;
    std::optional<PackageTable> m_package;
};

} // namespace quillon::test
