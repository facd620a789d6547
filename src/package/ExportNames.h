#pragma once
// Export name analysis: the export names of a Delphi 3 package spell unit,
// class and member, and these listings turn them into the three lists of
// the Classes page.
//
//   U..C[@tail]   declares class C of unit U (two dots)
//   U.C.M[@tail]  member function M of class C of unit U; M runs from the
//                 second "." to the first "@" after it, so it may hold "."
//   anything else (U.R[@tail], a name without ".") is not a class or a member
//
// Packages of Delphi 4 and later export mangled names (names/MangledName.h)
// instead. ExportNameIndex reads those too, given the contained units: a
// name's unit is the longest run of its leading segments that spells a
// contained unit (ignoring case, as the compiler folds it), the segments
// after it are the class. A class is listed for its unit when the exports
// hold its type information, its virtual method table or at least one of
// its members (methods, constructors, destructors, operators); a member is
// shown with its parameters so that overloads differ. The names of a
// Delphi 3 package are never read as mangled (readsMangledNames): its
// listings follow the Delphi 3 rules alone, even for a name that looks
// mangled.
//
// Every listing returns its items in the order the sorted list box shows
// them after adding them one by one in name-table order (SortedTextList.h),
// with the count panel's text, and drives a meter under MeterProtocol.h.
// None of them needs widgets; the page copies the items into its lists.
//
// Two implementations give the same lists and the same meter calls:
//   - the free functions below walk the name table exactly as the listing
//     is defined, on every call;
//   - ExportNameIndex walks the table once per load and answers from what
//     it kept, for big packages.

#include "package/ExportText.h"
#include "package/MeterProtocol.h"
#include "package/PackageImage.h"
#include "package/PackageInfo.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillon {

class LoadedPackage;

// The details of one listed member function. Texts are the bytes of the
// export name, read under Encoding.
struct MemberInfo {
    int32_t Ordinal = 0;     // AddressOfNameOrdinals[i] + Base
    uint32_t Address = 0;    // AddressOfFunctions[AddressOfNameOrdinals[i]], an RVA
    std::string MethodName;  // the member part M; for a mangled name the member
                             // with its parameters, "SetCount(int)"
    std::string ExportName;  // the whole export name
    std::string UnitName;    // the unit part, spelled as in the export name
                             // (a mangled name's unit segments joined by ".")
    std::string ClassName;   // the class part, equal to the chosen class
    std::string Suffix;      // the tail after "@" (a mangled name's signature);
                             // empty when there is none
    std::string Declaration; // a mangled name's full declaration; empty for
                             // Delphi 3 names and damaged signatures
    bool AddressOk = true;   // false: the ordinal index lies outside the address table
    NameEncoding Encoding = NameEncoding::Ansi;
};

// The export names in name-table order, with the entries they belong to.
class ExportNameTable {
public:
    virtual ~ExportNameTable() = default;
    virtual uint32_t count() const = 0;
    // The name's bytes: for a damaged entry what could be read (see
    // PackageImage::exportName).
    virtual std::string_view name(uint32_t i) const = 0;
    virtual ExportEntry entry(uint32_t i) const = 0;
};

// The loaded module's export view. It reads the module each time, so it
// follows a reload; listings made from it are dropped when the module goes.
class ModuleExportNames final : public ExportNameTable {
public:
    explicit ModuleExportNames(const PackageImage& module) : m_module(module) {}
    uint32_t count() const override { return m_module.NumberOfNames; }
    std::string_view name(uint32_t i) const override { return m_module.exportName(i); }
    ExportEntry entry(uint32_t i) const override { return m_module.exportEntry(i); }

private:
    const PackageImage& m_module;
};

// A name table held in memory (tests, generated data).
class ExportNameList final : public ExportNameTable {
public:
    explicit ExportNameList(uint32_t base = 1) : m_base(base) {}
    // Adds a name with its ordinal index and the address stored for it.
    void add(std::string name, uint32_t ordinalIndex, uint32_t address, bool addressOk = true);
    void add(std::string name) { add(std::move(name), count(), 0x1000 + count() * 0x10); }

    uint32_t count() const override { return static_cast<uint32_t>(m_entries.size()); }
    std::string_view name(uint32_t i) const override
    {
        return i < count() ? std::string_view(m_names[i]) : std::string_view();
    }
    ExportEntry entry(uint32_t i) const override;

private:
    uint32_t m_base;
    std::vector<std::string> m_names;
    std::vector<ExportEntry> m_entries;
};

// A list item: the text shown (the bytes in the package's encoding) and the
// bytes it came from, which the next listing is given.
struct NameItem {
    QString text;
    std::string name;
};

struct MemberItem {
    QString text; // MethodName + "()"; a mangled name's MethodName as it is
    MemberInfo info;
};

struct NameListing {
    std::vector<NameItem> items; // list box order
    QString panelText;           // "Units: N" or "Classes: N"
};

struct MemberListing {
    std::vector<MemberItem> items; // list box order
    QString panelText;             // "Member Functions: N"
};

// One entry of the contained-units list of the General Info page.
struct ContainedUnit {
    std::string name;
    UnitFlagSet flags = 0;
};

// The pure units: contained units in list order, without those whose flags
// hold "Main Unit" and without "SysInit" (ASCII letters ignoring case).
// Uses no meter.
NameListing listPureUnits(const std::vector<ContainedUnit>& containedUnits, NameEncoding encoding = NameEncoding::Ansi);

// True when some export name begins with U + "." + C, byte for byte. A plain
// prefix test: a class also passes when the only such names belong to
// another class of U whose name begins with C.
bool HasClassMembers(const ExportNameTable& table, std::string_view unitName, std::string_view className);

// The classes of unit U: for each name beginning with U + "..", in name-table
// order, the text up to the first "@" is a class C; it is listed when
// HasClassMembers(U, C). Equal classes are not merged. Meter update point:
// every name.
NameListing listClasses(const ExportNameTable& table, std::string_view unitName, MeterSink* meter);

// The member functions of class C of unit U. The unit part is compared
// ignoring letter case in the user's locale, the class part exactly. Meter
// update point: every name whose class part is not empty (declarations and
// names without "." make none).
MemberListing listMembers(const ExportNameTable& table, std::string_view unitName, std::string_view className,
                          MeterSink* meter);

// The eight lines one click on a member appends to the details memo, the
// first of them empty; a member with a declaration gets a ninth,
// "- Decl.     :" and the declaration.
QStringList memberDetailLines(const MemberInfo& info);

// Whether a package's export names are read as mangled names: those of
// Delphi 4 and later. The compiler version decides when it is known; else
// the package information table's own-name entry, which Delphi 3 did not
// write.
bool readsMangledNames(const LoadedPackage& package);

// The same listings from one walk of the name table. The index keeps views
// of the names and a reference to the table: build it after the export
// directory was read and drop it before the module is closed. The contained
// units place mangled names: pass them for a package whose names are read
// as mangled, none for a Delphi 3 package.
class ExportNameIndex {
public:
    explicit ExportNameIndex(const ExportNameTable& table, const std::vector<ContainedUnit>& units = {},
                             NameEncoding encoding = NameEncoding::Ansi);

    uint32_t count() const { return static_cast<uint32_t>(m_names.size()); }
    bool HasClassMembers(std::string_view unitName, std::string_view className) const;
    NameListing listClasses(std::string_view unitName, MeterSink* meter) const;
    MemberListing listMembers(std::string_view unitName, std::string_view className, MeterSink* meter) const;

private:
    // Where the unit and class parts of a name lie, as the member listing
    // splits it. classLen 0: no class part.
    struct Split {
        uint32_t unitLen = 0;
        uint32_t classStart = 0; // 0-based
        uint32_t classLen = 0;
        bool unitAscii = true;
    };

    // A mangled name placed in a contained unit: its index and how many
    // leading segments spell the unit.
    struct Placed {
        uint32_t index = 0;
        uint8_t unitSegments = 0;
    };

    bool hasPrefix(std::string_view prefix) const;
    // The contained unit a unit name stands for (ignoring ASCII case), or -1.
    int unitId(std::string_view unitName) const;
    void addMangledClasses(NameListing& out, std::string_view unitName) const;
    void addMangledMembers(MemberListing& out, std::string_view unitName, std::string_view className) const;

    const ExportNameTable& m_table;
    NameEncoding m_encoding;
    std::unordered_map<std::string, uint32_t> m_unitIds; // folded unit name -> id
    std::vector<std::vector<Placed>> m_placed;           // per unit id, name-table order
    std::vector<std::string_view> m_names;               // name-table order
    std::vector<uint32_t> m_sorted;                      // indices in byte order of the names
    std::vector<Split> m_splits;
};

} // namespace quillon

Q_DECLARE_METATYPE(quillon::MemberInfo)
