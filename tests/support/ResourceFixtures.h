#pragma once
// Builds what a package carries besides code, for the tests, benchmarks and
// fuzz seeds: a resource section of any types, names and languages; form
// streams value by value; version resources under each length convention;
// string table blocks; bitmaps and icon groups. The images are made here,
// from the formats' own rules, rather than kept as binary files.
//
// Example, a package with one form:
//   FormStreamWriter f;
//   f.object("TForm1", "Form1").prop("Caption").string("Hi").end().end();
//   PeFile pe = packageWithResources({{ResId::of(10), ResId::named(u"TFORM1"), 0x0409, f.bytes()}});

#include "support/PeBuilder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillon::test {

// A type or name of the resource directory: a number or a name.
struct ResId {
    uint32_t id = 0;
    std::optional<std::u16string> name;
    static ResId of(uint32_t id) { return {id, std::nullopt}; }
    static ResId named(std::u16string name) { return {0, std::move(name)}; }
};

struct ResourceItem {
    ResId type;
    ResId name;
    uint16_t language = 0;
    std::vector<uint8_t> data;
};

// Offsets (from the section's start) of the parts of a built section.
struct ResourceSectionLayout {
    uint32_t root = 0;
    std::vector<uint32_t> dataEntries; // per item, in the order given
    std::vector<uint32_t> data;        // per item
};

// A resource section placed at rva: the tree grouped by type, then name,
// in the order of first appearance, then the data entries, the names and
// the data (each 4-byte aligned).
std::vector<uint8_t> resourceSection(uint32_t rva, const std::vector<ResourceItem>& items,
                                     ResourceSectionLayout* layout = nullptr);

constexpr uint32_t kResourceSectionRva = 0x100000;

// A package (its two exports, a PACKAGEINFO resource from table) whose
// resource directory is the section above at kResourceSectionRva, holding
// the items after PACKAGEINFO. layout: of the resource section.
PeFile packageWithResources(const std::vector<ResourceItem>& items, const PackageTable& table = {},
                            ResourceSectionLayout* layout = nullptr);
// The same with the PACKAGEINFO resource's bytes as given.
PeFile packageWithInfoBytes(const std::vector<ResourceItem>& items, std::vector<uint8_t> packageInfo,
                            ResourceSectionLayout* layout = nullptr);
// The file offset of a resource section offset in such a package.
size_t resourceFileOffset(const PeFile& file, uint32_t sectionOffset);

// Writes a form stream: "TPF0", then what the calls add, in order. The
// value calls write a type byte and its payload.
class FormStreamWriter {
public:
    FormStreamWriter();
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

    // An object's header: the prefix byte when flags are given (with the
    // child position after it), the class and object names.
    FormStreamWriter& object(std::string_view className, std::string_view name, uint8_t flags = 0,
                             std::optional<int32_t> position = {});
    FormStreamWriter& end(); // a 0 byte: ends properties, children, lists, collections and items
    FormStreamWriter& prop(std::string_view name);

    FormStreamWriter& int8(int8_t v);
    FormStreamWriter& int16(int16_t v);
    FormStreamWriter& int32(int32_t v);
    FormStreamWriter& int64(int64_t v);
    FormStreamWriter& extended(long double v);
    FormStreamWriter& single(float v);
    FormStreamWriter& currency(int64_t stored);
    FormStreamWriter& date(double v);
    FormStreamWriter& dbl(double v);
    FormStreamWriter& string(std::string_view bytes);
    FormStreamWriter& lstring(std::string_view bytes);
    FormStreamWriter& ident(std::string_view name);
    FormStreamWriter& boolean(bool v);
    FormStreamWriter& nil();
    FormStreamWriter& null();
    FormStreamWriter& binary(const std::vector<uint8_t>& data);
    FormStreamWriter& set(const std::vector<std::string>& items);
    FormStreamWriter& wstring(std::u16string_view text);
    FormStreamWriter& utf8(std::string_view text);
    FormStreamWriter& list();       // then values, then end()
    FormStreamWriter& collection(); // then items, then end()
    // An item of a collection: its order value when given, the list marker;
    // then properties and end().
    FormStreamWriter& item(std::optional<int32_t> order = {});
    FormStreamWriter& raw(std::vector<uint8_t> bytes);

private:
    void shortString(std::string_view s);
    void u8(uint8_t v) { m_bytes.push_back(v); }
    void u32(uint32_t v);
    std::vector<uint8_t> m_bytes;
};

// Version information.
struct VersionTable {
    std::string key; // "040904E4"
    std::vector<std::pair<std::u16string, std::u16string>> strings;
};
enum class VersionLengths : uint8_t {
    Characters, // wValueLength counts characters with the NUL, as Microsoft's tools write it
    Bytes,      // counts bytes (Delphi 3)
    OneTooMany, // one character more than the value holds (some Delphi 7 files)
};
struct VersionPlan {
    uint32_t fileMs = 0x00070000, fileLs = 0x00080001;
    uint32_t productMs = 0x00070000, productLs = 0;
    uint32_t fileFlags = 0;
    std::vector<VersionTable> tables;
    std::vector<uint32_t> translations;
    VersionLengths lengths = VersionLengths::Characters;
};
std::vector<uint8_t> versionResource(const VersionPlan& plan);

// A string table block of up to 16 strings (missing ones empty).
std::vector<uint8_t> stringBlock(const std::vector<std::u16string>& strings);

// A bitmap resource (DIB without file header): width x height, 24 bits,
// every pixel of colour 0xRRGGBB.
std::vector<uint8_t> bitmapResource(int width, int height, uint32_t rgb);
// One icon image (a DIB of 32 bits with its mask) of size x size pixels.
std::vector<uint8_t> iconImage(int size, uint32_t argb);
// A GROUP_ICON resource naming the ICON resources ids, each of the given
// sizes.
std::vector<uint8_t> iconGroup(const std::vector<std::pair<uint16_t, int>>& idAndSize,
                               const std::vector<std::vector<uint8_t>>& images);

// The package of the resource tests: two forms (one with every value
// type), a version resource in two languages, a bitmap, an icon group, a
// string table and a named resource of a type of its own.
PeFile resourcePackage();
// The form of resourcePackage() that uses every value type (resource
// TMAINFORM), and the small one (TLOGINDIALOG).
std::vector<uint8_t> everyValueForm();
std::vector<uint8_t> loginDialogForm();

} // namespace quillon::test
