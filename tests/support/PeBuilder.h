#pragma once
// Builds PE images in memory for tests and benchmarks: the damaged files that
// a real linker will not make, and packages far bigger than the committed
// fixtures.
//
// A built image is laid out like this (file offsets = RVAs rounded to the
// file alignment; every section starts on a 0x1000 RVA boundary):
//   0x000   DOS header ("MZ", e_lfanew = 0x80)
//   0x080   "PE\0\0", file header, optional header (PE32, or PE32+ when
//           asked), 16 data directories, section table
//   .text   one "ret" byte per export address the builder chose itself,
//           then the bytes of any data directory given with directoryData
//   .edata  export directory, address table, name pointer table, ordinal
//           table, module name, the export names (only when there are
//           exports, or an empty directory was asked for)
//   .rsrc   resource tree (type, name, language), data entries, names,
//           resource data (only when there are resources)
// PeLayout tells where each part landed, so a test can damage exactly the
// field it wants with PeFile::put16/put32 (or cut the file short).
//
// Example, a package whose second name points outside the image:
//   PeFile f = PeBuilder()
//                  .addExport("Initialize", 1)
//                  .addExport("Zed", 2)
//                  .packageInfo({0x40000000, {"vcl30"}, {{"Zed", 0x01}}})
//                  .build();
//   f.put32(f.layout.namePointerTable + 4, 0x7FFFFFF0);
//   f.writeTo(path);

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace quillon::test {

// Offsets of the fields of an IMAGE_EXPORT_DIRECTORY, for patching.
namespace ExportDirField {
constexpr size_t Name = 12;
constexpr size_t Base = 16;
constexpr size_t NumberOfFunctions = 20;
constexpr size_t NumberOfNames = 24;
constexpr size_t AddressOfFunctions = 28;
constexpr size_t AddressOfNames = 32;
constexpr size_t AddressOfNameOrdinals = 36;
} // namespace ExportDirField

// Offsets of the fields of a section header, for patching.
namespace SectionField {
constexpr size_t VirtualSize = 8;
constexpr size_t VirtualAddress = 12;
constexpr size_t SizeOfRawData = 16;
constexpr size_t PointerToRawData = 20;
} // namespace SectionField

struct PeLayout {
    size_t peSignature = 0;     // "PE\0\0"
    size_t fileHeader = 0;      // machine, number of sections, ...
    size_t optionalHeader = 0;  // magic
    size_t dataDirectories = 0; // DataDirectory[0]; entry i at + 8 * i
    size_t sectionTable = 0;

    struct Section {
        std::string name;
        size_t header = 0; // file offset of its section header
        uint32_t rva = 0;
        uint32_t fileOffset = 0;
        uint32_t size = 0; // raw size = virtual size
    };
    std::vector<Section> sections;

    // Export directory (all zero when there is none).
    size_t exportDirectory = 0; // file offset; fields in ExportDirField
    uint32_t exportDirectoryRva = 0;
    size_t addressTable = 0;         // u32 per ordinal index
    size_t namePointerTable = 0;     // u32 name RVA per name
    size_t ordinalTable = 0;         // u16 ordinal index per name
    std::vector<std::string> names;  // in name-table order
    std::vector<size_t> nameOffsets; // file offset of names[i]

    // File offset of the bytes given with directoryData, per directory
    // index (0 when none were given).
    size_t directoryData[16] = {};

    // Resources: one row per resource added, in the order added.
    size_t resourceDirectory = 0; // file offset of the root directory
    uint32_t resourceDirectoryRva = 0;
    struct Resource {
        uint32_t type = 0;
        std::string name;
        size_t typeEntry = 0; // 8-byte entry in the root directory
        size_t nameEntry = 0; // 8-byte entry in the type's directory
        size_t langEntry = 0; // 8-byte entry in the name's directory
        size_t dataEntry = 0; // 16-byte data entry (RVA, size, code page, 0)
        size_t data = 0;      // the resource bytes
    };
    std::vector<Resource> resources;

    // Offsets within the resource section, as resource directory entries
    // store them (file offset minus the section's file offset).
    uint32_t resourceOffset(size_t fileOffset) const;
};

// A built image: its bytes, where its parts are, and patch helpers.
struct PeFile {
    std::vector<uint8_t> bytes;
    PeLayout layout;

    void put8(size_t off, uint8_t v);
    void put16(size_t off, uint16_t v);
    void put32(size_t off, uint32_t v);
    uint32_t get32(size_t off) const;
    // Keeps only the first size bytes.
    void truncate(size_t size);
    // Writes the bytes to path (replacing the file); throws std::runtime_error
    // when that fails.
    void writeTo(const std::string& path) const;
};

// One package information table, as the compiler writes it. The hash bytes
// are the byte sums of the names (nothing reads them).
struct PackageUnit {
    std::string name; // bytes as stored
    uint8_t flags = 0;
};
struct PackageTable {
    uint32_t flags = 0x40000000;
    std::vector<std::string> required;
    std::vector<PackageUnit> contains;
};
// ownName: the own-name entry that Delphi 4 and later write after the
// units (hash byte, name, zero byte); none when empty, as Delphi 3.
std::vector<uint8_t> packageInfoBytes(const PackageTable& table, std::string_view ownName = {});

// A description as stored: UTF-16LE, with a terminating NUL unless told
// otherwise.
std::vector<uint8_t> descriptionBytes(std::u16string_view text, bool terminated = true);

constexpr uint32_t RT_RCDATA = 10;

// An import section as a linker writes it, laid out for the RVA it will be
// placed at (PeBuilder::addSection, then directoryAt(1, ...)):
//   descriptors (20 bytes each, then a zero one), per module its lookup
//   table (omitted when withLookupTables is false, as Borland's linker
//   does) and its address table (pointer-sized thunks, a zero one last),
//   then hint/name entries and the module names.
// slotRva tells which address table slot each import fills.
struct ImportedSymbol {
    std::string name; // empty: by ordinal
    uint16_t ordinal = 0;
};
struct ImportedModule {
    std::string name;
    std::vector<ImportedSymbol> symbols;
};
struct ImportSection {
    std::vector<uint8_t> bytes;
    uint32_t rva = 0;
    uint32_t directorySize = 0; // the descriptors, with the zero one
    // Address table slot of module m's import s: slotRvas[m][s].
    std::vector<std::vector<uint32_t>> slotRvas;
    uint32_t slotRva(size_t module, size_t symbol) const { return slotRvas.at(module).at(symbol); }
};
ImportSection importSection(uint32_t rva, const std::vector<ImportedModule>& modules, bool pe32Plus,
                            bool withLookupTables = false);

class PeBuilder {
public:
    PeBuilder& pe32Plus(bool on = true);
    PeBuilder& dll(bool on = true);          // default: a DLL
    PeBuilder& imageBase(uint64_t base);     // default 0x00400000
    PeBuilder& moduleName(std::string name); // the export directory's name

    // An export with a name (empty: by ordinal only). The address is an RVA;
    // without one the builder gives the export its own byte in .text.
    PeBuilder& addExport(std::string name, uint32_t ordinal, std::optional<uint32_t> address = {});
    // Default: the lowest ordinal (1 when there is no export).
    PeBuilder& ordinalBase(uint32_t base);
    // Name table in the order the exports were added, not sorted.
    PeBuilder& keepNameOrder(bool on = true);
    // Writes an export directory even without exports.
    PeBuilder& emptyExportDirectory(bool on = true);

    // A resource (type id, name) in the given language. Adding the same type
    // and name again adds another language entry after the first.
    PeBuilder& addResource(uint32_t type, std::string name, std::vector<uint8_t> data, uint16_t language = 0);
    PeBuilder& packageInfo(const PackageTable& table);
    PeBuilder& packageInfoRaw(std::vector<uint8_t> table); // any bytes as PACKAGEINFO
    PeBuilder& description(std::u16string_view text);

    // Data directory entry index (1 to 15, not the export or resource
    // entry) pointing at these bytes, which go into .text; the entry's size
    // is their count.
    PeBuilder& directoryData(int index, std::vector<uint8_t> data);

    // A section of the caller's bytes at a fixed RVA (a multiple of 0x1000
    // above the builder's own sections, e.g. 0x100000), placed after them
    // in the section table and the file.
    PeBuilder& addSection(std::string name, uint32_t rva, std::vector<uint8_t> data);
    // Data directory entry index (not the export or resource entry) set to
    // any RVA and size, e.g. into a section added above.
    PeBuilder& directoryAt(int index, uint32_t rva, uint32_t size);

    // Convenience: the two exports that make a module a package.
    PeBuilder& packageExports();

    PeFile build() const;

private:
    struct Export {
        std::string name;
        uint32_t ordinal;
        std::optional<uint32_t> address;
    };
    struct Resource {
        uint32_t type;
        std::string name;
        std::vector<uint8_t> data;
        uint16_t language;
    };
    bool m_pe32Plus = false;
    bool m_dll = true;
    uint64_t m_imageBase = 0x00400000;
    std::string m_moduleName = "Test.dpl";
    std::vector<Export> m_exports;
    std::optional<uint32_t> m_base;
    bool m_keepNameOrder = false;
    bool m_emptyExportDirectory = false;
    std::vector<Resource> m_resources;
    std::vector<std::pair<int, std::vector<uint8_t>>> m_directoryData;
    struct ExtraSection {
        std::string name;
        uint32_t rva;
        std::vector<uint8_t> data;
    };
    std::vector<ExtraSection> m_extraSections;
    std::vector<std::tuple<int, uint32_t, uint32_t>> m_directoryAt;
};

// A package of the size of a big component library, with export names in
// the compiler's style:
//   Initialize, Finalize
//   UnitNNN..TClassNNN_CC                      class declaration
//   UnitNNN.TClassNNN_CC.MemberMM@<tail>       member functions
//   UnitNNN.RoutineRR@<tail>                   unit routines
// and a package information table that contains containedUnits units: the
// main unit, SysInit, every UnitNNN, then ExtraNNNN up to the count.
// The defaults give 200 units, 2,000 classes of 24 members, 10 routines per
// unit: 52,002 named exports (50,000 of them class declarations and
// members) and 2,000 contained units.
// With mangled set, the names are those of a Delphi XE2 package instead
// (units Vcl.UnitNNN, requiring rtl160): per class its virtual table
// "@Vcl@UnitNNN@TClassNNN_CC@", its type information "@$xp$..." and its
// members "@Vcl@UnitNNN@TClassNNN_CC@MemberMM$<signature>", per unit its
// routines: 54,002 named exports with the defaults.
struct BigPackageOptions {
    uint32_t units = 200;
    uint32_t classesPerUnit = 10;
    uint32_t membersPerClass = 24;
    uint32_t routinesPerUnit = 10;
    uint32_t containedUnits = 2000;
    std::string packageName = "BigPkg";
    std::u16string description = u"Generated component library";
    uint32_t flags = 0x40000006;
    bool mangled = false;
};

struct BigPackage {
    PeFile file;
    uint32_t namedExports = 0;
    uint32_t classes = 0;
    uint32_t members = 0;
    uint32_t routines = 0;
    uint32_t containedUnits = 0;
};

BigPackage makeBigPackage(const BigPackageOptions& options = {});

} // namespace quillon::test
