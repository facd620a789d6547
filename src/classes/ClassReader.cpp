#include "classes/ClassReader.h"

#include "classes/ClassBytes.h"
#include "classes/VmtExportName.h"
#include "util/AsciiText.h"
#include "util/Codepage.h"
#include "util/PathText.h"
#include "util/Utf8.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace quillon {

using classes::ClassBytes;
using classes::ClassCursor;

namespace {

// The VMT header's slots, counted from SelfPtr.
enum VmtSlot : uint32_t {
    SelfPtr,
    IntfTable,
    AutoTable,
    InitTable,
    TypeInfo,
    FieldTable,
    MethodTable,
    DynamicTable,
    ClassNameSlot,
    InstanceSize,
    Parent,
    VmtSlotCount
};

constexpr uint8_t kEnumerationKind = 3; // type kinds in type information
constexpr uint8_t kSetKind = 6;
constexpr uint8_t kClassKind = 7;
constexpr int64_t kMaxEnumerationWalk = 4096;   // names walked to find one element; more is not an enumeration
constexpr int32_t kNoValue = INT32_MIN;         // $80000000: no index, no default
constexpr uint64_t kMaxInstanceSize = 1u << 24; // far above any class; a larger size is not a VMT

// A property's record in type information: the type reference and the
// read, write and stored specifiers (four pointers), then the index and
// the default (i32 each), the name index (i16), then the name.
constexpr uint64_t kPropertyNumbersSize = 4 + 4 + 2;
uint64_t propertyNameOffset(uint32_t pointerSize)
{
    return 4 * uint64_t(pointerSize) + kPropertyNumbersSize;
}

// A specifier's top byte: a field at the low bits' offset, or a virtual
// method at that VMT offset; anything else is a method's address.
constexpr uint64_t kFieldAccessTag = 0xFF;
constexpr uint64_t kVirtualAccessTag = 0xFE;
// A stored specifier up to this value is the constant true (non-zero) or false.
constexpr uint64_t kMaxStoredConstant = 0xFF;
// An extended property entry's flags: bits 0-1 the visibility; a higher
// bit set means the block is no extended property block.
constexpr uint8_t kVisibilityMask = 0x03;
constexpr uint8_t kMaxExtendedFlags = 0x0F;
// The attribute data of an extended entry counts its own length field.
constexpr uint16_t kAttributeLengthSize = 2;

constexpr uint64_t kGuidSize = 16;

constexpr std::array<uint32_t, 3> kDistances32{64, 76, 88};
constexpr std::array<uint32_t, 2> kDistances64{176, 200};

using VmtHeader = std::array<uint64_t, VmtSlotCount>;

std::optional<VmtHeader> headerAt(const ClassBytes& bytes, uint32_t vmtRva, uint32_t distance)
{
    if (vmtRva < distance)
        return std::nullopt;
    ClassCursor c(bytes, vmtRva - distance);
    VmtHeader h{};
    for (uint64_t& slot : h)
        slot = c.pointer();
    if (!c.ok())
        return std::nullopt;
    return h;
}

// The header's class name when SelfPtr holds the VMT's own address, the
// instance size is plausible and ClassName points at a short string.
std::optional<std::string_view> selfConsistentName(const ClassBytes& bytes, const VmtHeader& h, uint32_t vmtRva)
{
    if (h[SelfPtr] != bytes.addressOf(vmtRva))
        return std::nullopt;
    if (h[InstanceSize] < bytes.pointerSize() || h[InstanceSize] > kMaxInstanceSize)
        return std::nullopt;
    const auto nameRva = bytes.rvaOf(h[ClassNameSlot]);
    if (!nameRva)
        return std::nullopt;
    const auto name = bytes.shortString(*nameRva);
    if (!name || name->empty())
        return std::nullopt;
    return name;
}

// Whether the header's class name is the class the export names (a nested
// class may be stored with its outer class in front).
bool namesClass(std::string_view stored, std::string_view name)
{
    return stored == name ||
           (stored.size() > name.size() && stored.ends_with(name) && stored[stored.size() - name.size() - 1] == '.');
}

std::string hex(uint64_t v)
{
    return "0x" + hexText(v);
}

std::string guidText(ByteView g)
{
    std::string out = "{" + hexText(g.readAt<uint32_t>(0), 8) + "-" + hexText(g.readAt<uint16_t>(4), 4) + "-" +
                      hexText(g.readAt<uint16_t>(6), 4) + "-";
    for (uint64_t i = 8; i < 16; ++i) {
        if (i == 10)
            out += '-';
        out += hexText(g.readAt<uint8_t>(i), 2);
    }
    return out + "}";
}

} // namespace

struct ClassReader::Index {
    const PackageImage& package;
    ClassBytes bytes;
    ClassFormat format;
    std::vector<ClassRef> classes;
    std::string packageName;
    std::unordered_map<uint32_t, std::string_view> exportByAddress;
    std::unordered_map<uint32_t, size_t> classByVmt;
    struct Import {
        std::string_view module;
        std::string_view name;
    };
    std::unordered_map<uint32_t, Import> importBySlot;

    Index(const PackageImage& p, uint32_t pointerSize) : package(p), bytes(p.image(), pointerSize) {}

    std::string text(std::string_view stored) const
    {
        if (format.utf8Names && isWellFormedUtf8(stored))
            return std::string(stored);
        return fromAnsi(stored).toUtf8().toStdString();
    }
    std::string exportAt(uint32_t rva) const
    {
        const auto it = exportByAddress.find(rva);
        return it == exportByAddress.end() ? std::string() : std::string(it->second);
    }
    const Import* importAt(uint32_t slotRva) const
    {
        const auto it = importBySlot.find(slotRva);
        return it == importBySlot.end() ? nullptr : &it->second;
    }

    void detectFormat(std::optional<int> packageVersion);
    // A class reference: nullopt for nil; fails (Malformed, at the RVA of
    // what is damaged) when it leads outside the file or to no VMT.
    Result<std::optional<ClassName>> classAt(uint64_t classRefAddress) const;
    // A read, write or stored specifier: nullopt for none; fails when a
    // method's address lies outside the file.
    Result<std::optional<PropertyAccess>> access(uint64_t value) const;
    // The type information a reference of this package leads to through
    // its pointer slot; nullopt when the slot or its target is outside the
    // file. The caller has found the slot no import.
    std::optional<uint32_t> localTypeInfo(uint32_t slotRva) const;
    std::optional<std::string> typeNameAt(uint64_t typeRefAddress) const;
    std::string defaultNameOf(uint64_t typeRefAddress, int32_t value) const;

    // The parts of one class, each from its table; a damaged table fails
    // with what and where (see damaged).
    struct ClassRead {
        const ClassRef& ref;
        const VmtHeader& header;
        std::string who; // "class TFoo", as the messages name it
        ClassAnatomy& out;
    };
    Failure damaged(const ClassRead& r, const std::string& what, uint64_t rva) const;
    Status readTypeInfo(const ClassRead& r, uint32_t tableRva) const;
    // The own property records at c, recordAt given the address of each.
    Status readProperties(const ClassRead& r, ClassCursor& c, uint16_t own,
                          std::unordered_map<uint64_t, size_t>& recordAt) const;
    Status readExtendedProperties(const ClassRead& r, ClassCursor& c,
                                  const std::unordered_map<uint64_t, size_t>& recordAt) const;
    Status readMethods(const ClassRead& r, uint32_t tableRva) const;
    Status readFields(const ClassRead& r, uint32_t tableRva) const;
    Status readInterfaces(const ClassRead& r, uint32_t tableRva) const;

    // An enumeration's range and where its names start.
    struct Enumeration {
        int32_t min = 0;
        int32_t max = -1;
        uint64_t namesRva = 0;
        bool boolean = false; // System.Boolean of another package: False, True
    };
    std::optional<Enumeration> enumerationAt(uint64_t typeRefAddress, int depth = 0) const;
    std::optional<std::string> elementName(const Enumeration& e, int64_t value) const;
};

void ClassReader::Index::detectFormat(std::optional<int> packageVersion)
{
    // One distance per file, by majority of the classes that read
    // completely at it: SelfPtr holding the VMT's own address alone is not
    // enough, since other data before a VMT (a 2009-style method table right
    // behind it, type information) can put that address at a shorter
    // distance too.
    const bool wide = bytes.pointerSize() == 8;
    const uint32_t* candidates = wide ? kDistances64.data() : kDistances32.data();
    const size_t count = wide ? kDistances64.size() : kDistances32.size();
    std::array<size_t, 3> votes{};
    for (const ClassRef& ref : classes)
        for (size_t d = 0; d < count; ++d) {
            const auto h = headerAt(bytes, ref.vmtRva, candidates[d]);
            if (!h)
                continue;
            const auto name = selfConsistentName(bytes, *h, ref.vmtRva);
            if (name && namesClass(*name, ref.name))
                ++votes[d];
        }
    size_t best = count;
    for (size_t d = 0; d < count; ++d)
        if (votes[d] > 0 && (best == count || votes[d] > votes[best]))
            best = d;
    format.pointerSize = bytes.pointerSize();
    format.selfPtrDistance = best == count ? 0 : candidates[best];
    format.utf8Names = format.selfPtrDistance >= 88;
    if (wide)
        format.extendedRtti = true; // 64-bit packages began with XE2
    else if (format.selfPtrDistance != 88)
        format.extendedRtti = false;
    else if (packageVersion)
        format.extendedRtti = *packageVersion >= 140;
}

// A class reference: the address of a pointer to a VMT, which is an import
// address table slot when the class lies in another package.
Result<std::optional<ClassName>> ClassReader::Index::classAt(uint64_t classRefAddress) const
{
    if (classRefAddress == 0)
        return std::optional<ClassName>();
    const auto slotRva = bytes.rvaOf(classRefAddress);
    if (!slotRva)
        return Failure(ErrorKind::Malformed, "class reference outside the file").atOffset(classRefAddress);
    if (const Import* import = importAt(*slotRva)) {
        ClassName out;
        if (const auto parsed = classes::parseVmtName(import->name)) {
            out.name = text(parsed->name);
            out.unit = text(parsed->unit);
        } else {
            out.name = text(import->name);
        }
        out.package = text(import->module);
        out.importName = std::string(import->name);
        return std::optional<ClassName>(std::move(out));
    }
    const auto vmtAddress = bytes.pointer(*slotRva);
    const auto vmtRva = vmtAddress ? bytes.rvaOf(*vmtAddress) : std::nullopt;
    if (!vmtRva)
        return Failure(ErrorKind::Malformed, "class reference to no VMT").atOffset(*slotRva);
    ClassName out;
    out.package = packageName;
    out.vmtRva = *vmtRva;
    if (const auto it = classByVmt.find(*vmtRva); it != classByVmt.end()) {
        out.name = text(classes[it->second].name);
        out.unit = text(classes[it->second].unit);
        return std::optional<ClassName>(std::move(out));
    }
    // A class of this package without an export: its header names it.
    const auto h = format.selfPtrDistance ? headerAt(bytes, *vmtRva, format.selfPtrDistance) : std::nullopt;
    const auto name = h ? selfConsistentName(bytes, *h, *vmtRva) : std::nullopt;
    if (!name)
        return Failure(ErrorKind::Malformed, "class reference to a damaged VMT").atOffset(*vmtRva);
    out.name = text(*name);
    return std::optional<ClassName>(std::move(out));
}

// A read, write or stored specifier: the top byte $FF for a field at the
// low bits' offset, $FE for a virtual method at that VMT offset, else a
// method's address; 0 for none.
Result<std::optional<PropertyAccess>> ClassReader::Index::access(uint64_t value) const
{
    if (value == 0)
        return std::optional<PropertyAccess>();
    const uint32_t shift = bytes.pointerSize() * 8 - 8;
    const uint64_t top = value >> shift;
    const uint64_t low = value & ((uint64_t(1) << shift) - 1);
    PropertyAccess a;
    if (top == kFieldAccessTag) {
        a.kind = PropertyAccess::Kind::Field;
        a.value = low;
    } else if (top == kVirtualAccessTag) {
        a.kind = PropertyAccess::Kind::Virtual;
        a.value = low;
    } else {
        const auto rva = bytes.rvaOf(value);
        if (!rva)
            return Failure(ErrorKind::Malformed, "method address outside the file").atOffset(value);
        a.kind = PropertyAccess::Kind::Method;
        a.value = *rva;
        a.exportName = exportAt(*rva);
    }
    return std::optional<PropertyAccess>(std::move(a));
}

std::optional<uint32_t> ClassReader::Index::localTypeInfo(uint32_t slotRva) const
{
    const auto info = bytes.pointer(slotRva);
    return info ? bytes.rvaOf(*info) : std::nullopt;
}

// A type reference: the address of a pointer to type information (an
// import slot for a type of another package). nullopt when it is nil or
// points outside the file.
std::optional<std::string> ClassReader::Index::typeNameAt(uint64_t typeRefAddress) const
{
    const auto slotRva = bytes.rvaOf(typeRefAddress);
    if (!slotRva)
        return std::nullopt;
    if (const Import* import = importAt(*slotRva))
        return text(classes::typeNameOfImport(import->name));
    const auto infoRva = localTypeInfo(*slotRva);
    const auto name = infoRva ? bytes.shortString(uint64_t(*infoRva) + 1) : std::nullopt;
    if (!name)
        return std::nullopt;
    return text(*name);
}

// The enumeration a type reference names: its type information is kind 3
// {name, ordinal type byte, min, max, base type reference}; when the base
// type is the type itself the element names follow (a subrange of another
// enumeration takes its names from the base). An import names only the
// type, which is enough for System's Boolean.
std::optional<ClassReader::Index::Enumeration> ClassReader::Index::enumerationAt(uint64_t typeRefAddress,
                                                                                 int depth) const
{
    const auto slotRva = bytes.rvaOf(typeRefAddress);
    if (!slotRva || depth > 1)
        return std::nullopt;
    if (const Import* import = importAt(*slotRva)) {
        const auto parsed = classes::typeNameOfImport(import->name);
        if (parsed != "Boolean")
            return std::nullopt;
        Enumeration e;
        e.max = 1;
        e.boolean = true;
        return e;
    }
    const auto infoRva = localTypeInfo(*slotRva);
    if (!infoRva)
        return std::nullopt;
    ClassCursor c(bytes, *infoRva);
    const uint8_t kind = c.read<uint8_t>();
    c.shortString();
    c.read<uint8_t>(); // the ordinal type
    Enumeration e;
    e.min = c.read<int32_t>();
    e.max = c.read<int32_t>();
    const uint64_t base = c.pointer();
    if (!c.ok() || kind != kEnumerationKind || e.max < e.min)
        return std::nullopt;
    // The base is the type itself when its reference leads to this type
    // information (through this or another pointer to it).
    const auto baseSlot = bytes.rvaOf(base);
    const auto baseInfo = baseSlot && !importAt(*baseSlot) ? localTypeInfo(*baseSlot) : std::nullopt;
    if (base != typeRefAddress && baseInfo != infoRva) {
        auto of = enumerationAt(base, depth + 1);
        if (!of || e.min < of->min || e.max > of->max)
            return std::nullopt;
        return of;
    }
    e.namesRva = c.rva();
    return e;
}

std::optional<std::string> ClassReader::Index::elementName(const Enumeration& e, int64_t value) const
{
    if (value < e.min || value > e.max || value - e.min >= kMaxEnumerationWalk)
        return std::nullopt;
    if (e.boolean)
        return std::string(value ? "True" : "False");
    ClassCursor c(bytes, e.namesRva);
    for (int64_t i = e.min; i < value; ++i)
        c.shortString();
    const std::string_view name = c.shortString();
    if (!c.ok())
        return std::nullopt;
    return text(name);
}

// A default as its type names it: the element of an enumeration, the
// elements of a set (kind 6 {name, ordinal type byte, element type
// reference}; bit n of the value is the element of ordinal n).
std::string ClassReader::Index::defaultNameOf(uint64_t typeRefAddress, int32_t value) const
{
    if (const auto e = enumerationAt(typeRefAddress)) {
        const auto name = elementName(*e, value);
        return name ? *name : std::string();
    }
    const auto slotRva = bytes.rvaOf(typeRefAddress);
    if (!slotRva || importAt(*slotRva))
        return {};
    const auto infoRva = localTypeInfo(*slotRva);
    if (!infoRva)
        return {};
    ClassCursor c(bytes, *infoRva);
    const uint8_t kind = c.read<uint8_t>();
    c.shortString();
    c.read<uint8_t>();
    const uint64_t elementType = c.pointer();
    if (!c.ok() || kind != kSetKind)
        return {};
    const auto e = enumerationAt(elementType);
    if (!e)
        return {};
    std::string out = "[";
    const auto bits = static_cast<uint32_t>(value);
    for (int bit = 0; bit < 32; ++bit) {
        if (!(bits & (uint32_t(1) << bit)))
            continue;
        const auto name = elementName(*e, bit);
        if (!name)
            return {};
        if (out.size() > 1)
            out += ", ";
        out += *name;
    }
    return out + "]";
}

ClassReader::ClassReader(const PackageImage& package, std::optional<int> packageVersion)
    : m_index(std::make_unique<Index>(package, package.image().isPe32Plus() ? 8 : 4))
{
    Index& x = *m_index;
    x.packageName = std::string(extractFileName(package.fileName()));
    for (uint32_t i = 0; i < package.exportCount(); ++i) {
        const ExportEntry e = package.exportEntry(i);
        if (e.nameState != ExportNameState::Ok || !e.addressOk)
            continue;
        x.exportByAddress.emplace(e.address, e.name);
        if (auto parsed = classes::parseVmtName(e.name))
            x.classes.push_back({std::move(parsed->name), std::move(parsed->unit), e.address, std::string(e.name)});
    }
    std::stable_sort(x.classes.begin(), x.classes.end(),
                     [](const ClassRef& a, const ClassRef& b) { return a.exportName < b.exportName; });
    for (size_t i = 0; i < x.classes.size(); ++i)
        x.classByVmt.emplace(x.classes[i].vmtRva, i);
    // Without a readable import directory, classes of other packages stay
    // unnamed; the classes of this one still read.
    // An import by ordinal names only its package.
    if (const auto modules = package.image().importDirectory())
        for (const PeImportedModule& m : *modules)
            for (const PeImport& imp : m.imports)
                x.importBySlot.emplace(imp.slotRva, Index::Import{m.name, imp.name});
    x.detectFormat(packageVersion);
}

ClassReader::~ClassReader() = default;

const std::vector<ClassRef>& ClassReader::classes() const
{
    return m_index->classes;
}

const ClassRef* ClassReader::findByExport(std::string_view exportName) const
{
    for (const ClassRef& c : m_index->classes)
        if (c.exportName == exportName)
            return &c;
    return nullptr;
}

const ClassRef* ClassReader::find(std::string_view unit, std::string_view name) const
{
    for (const ClassRef& c : m_index->classes)
        if (sameAsciiIgnoringCase(c.name, name) && sameAsciiIgnoringCase(c.unit, unit))
            return &c;
    return nullptr;
}

const std::string& ClassReader::packageFile() const
{
    return m_index->packageName;
}

const ClassFormat& ClassReader::format() const
{
    return m_index->format;
}

Failure ClassReader::Index::damaged(const ClassRead& r, const std::string& what, uint64_t rva) const
{
    return Failure(ErrorKind::Malformed, "The " + what + " of " + r.who + " is damaged at RVA " + hex(rva))
        .inFile(package.fileName())
        .atOffset(rva);
}

// Type information: kind, name, then for a class its VMT, a reference to
// the parent's type information, the published property count with the
// inherited ones, the unit name, then this class's own properties. From
// Delphi 2010 the extended property block follows.
Status ClassReader::Index::readTypeInfo(const ClassRead& r, uint32_t infoRva) const
{
    ClassCursor c(bytes, infoRva);
    const uint8_t kind = c.read<uint8_t>();
    c.shortString();
    const uint64_t classType = c.pointer();
    c.pointer(); // the parent's type information, read through the VMT instead
    r.out.propertyCount = c.read<uint16_t>();
    const std::string_view unit = c.shortString();
    const uint16_t own = c.read<uint16_t>();
    if (!c.ok())
        return damaged(r, "type information", c.failedAt());
    if (kind != kClassKind || classType != bytes.addressOf(r.ref.vmtRva))
        return damaged(r, "type information", infoRva);
    // The own properties are among the published ones that PropCount
    // counts (a redeclared property once).
    if (own > r.out.propertyCount)
        return damaged(r, "property table", c.rva() - sizeof(uint16_t));
    r.out.hasTypeInfo = true;
    r.out.unit = text(unit);
    std::unordered_map<uint64_t, size_t> recordAt;
    if (Status read = readProperties(r, c, own, recordAt); !read)
        return read;
    if (format.extendedRtti.value_or(true))
        return readExtendedProperties(r, c, recordAt);
    return {};
}

Status ClassReader::Index::readProperties(const ClassRead& r, ClassCursor& c, uint16_t own,
                                          std::unordered_map<uint64_t, size_t>& recordAt) const
{
    for (uint16_t i = 0; i < own; ++i) {
        const uint64_t recordRva = c.rva();
        PublishedProperty p;
        const uint64_t type = c.pointer();
        const uint64_t get = c.pointer();
        const uint64_t set = c.pointer();
        const uint64_t stored = c.pointer();
        const auto index = c.read<int32_t>();
        const auto def = c.read<int32_t>();
        p.nameIndex = c.read<int16_t>();
        const std::string_view name = c.shortString();
        if (!c.ok())
            return damaged(r, "property table", c.failedAt());
        p.name = text(name);
        const auto typeName = typeNameAt(type);
        if (!typeName)
            return damaged(r, "type of property " + oneLineName(p.name), recordRva);
        p.typeName = *typeName;
        auto read = access(get);
        auto write = access(set);
        auto storedBy =
            stored <= kMaxStoredConstant ? Result<std::optional<PropertyAccess>>(std::nullopt) : access(stored);
        if (!read || !write || !storedBy)
            return damaged(r, "access of property " + oneLineName(p.name), recordRva);
        p.read = std::move(*read);
        p.write = std::move(*write);
        if (stored <= kMaxStoredConstant)
            p.storedConstant = stored != 0;
        else
            p.storedBy = std::move(*storedBy);
        if (index != kNoValue)
            p.index = index;
        if (def != kNoValue) {
            p.defaultValue = def;
            p.defaultName = defaultNameOf(type, def);
        }
        recordAt.emplace(bytes.addressOf(static_cast<uint32_t>(recordRva)), r.out.properties.size());
        r.out.properties.push_back(std::move(p));
    }
    return {};
}

// Extended property block: count, then per entry flags (bits 0-1 the
// visibility), the address of the property's record and attribute data
// that counts its own two length bytes. Where the package's version does
// not say whether the block is there, a block that does not read cleanly
// is taken for none.
Status ClassReader::Index::readExtendedProperties(const ClassRead& r, ClassCursor& c,
                                                  const std::unordered_map<uint64_t, size_t>& recordAt) const
{
    const bool required = format.extendedRtti.has_value();
    const auto unclean = [&]() -> Status {
        if (required)
            return damaged(r, "extended property data", c.failedAt());
        return {};
    };
    std::vector<ExtendedProperty> extended;
    const uint16_t n = c.read<uint16_t>();
    if (!c.ok())
        return unclean();
    for (uint16_t i = 0; i < n; ++i) {
        const uint8_t flags = c.read<uint8_t>();
        const uint64_t record = c.pointer();
        const uint16_t attributeLength = c.read<uint16_t>();
        if (!c.ok() || attributeLength < kAttributeLengthSize || (!required && flags > kMaxExtendedFlags))
            return unclean();
        c.skip(static_cast<uint64_t>(attributeLength - kAttributeLengthSize));
        ExtendedProperty e;
        e.visibility = static_cast<Visibility>(flags & kVisibilityMask);
        if (const auto it = recordAt.find(record); it != recordAt.end()) {
            e.name = r.out.properties[it->second].name;
        } else {
            // Another property's record (not published here): its name
            // follows its pointers and numbers.
            const auto recordRva = bytes.rvaOf(record);
            const auto name = recordRva
                                  ? bytes.shortString(uint64_t(*recordRva) + propertyNameOffset(bytes.pointerSize()))
                                  : std::nullopt;
            if (!name)
                return unclean();
            e.name = text(*name);
        }
        extended.push_back(std::move(e));
    }
    r.out.extendedProperties = std::move(extended);
    return {};
}

// Published methods: count, then entries {length, code address, name,
// anything more up to the length}.
Status ClassReader::Index::readMethods(const ClassRead& r, uint32_t tableRva) const
{
    const auto count = bytes.at<uint16_t>(tableRva);
    if (!count)
        return damaged(r, "method table", tableRva);
    uint64_t entry = uint64_t(tableRva) + sizeof(uint16_t);
    for (uint16_t i = 0; i < *count; ++i) {
        ClassCursor c(bytes, entry);
        const uint16_t length = c.read<uint16_t>();
        const uint64_t code = c.pointer();
        const std::string_view name = c.shortString();
        const auto codeRva = bytes.rvaOf(code);
        if (!c.ok() || length < c.rva() - entry || !codeRva)
            return damaged(r, "method table", entry);
        r.out.methods.push_back({text(name), *codeRva, exportAt(*codeRva)});
        entry += length;
    }
    return {};
}

// Published fields: count, the address of the class table {count, class
// references}, then entries {offset, class table index, name}.
Status ClassReader::Index::readFields(const ClassRead& r, uint32_t tableRva) const
{
    ClassCursor c(bytes, tableRva);
    const uint16_t n = c.read<uint16_t>();
    const uint64_t classTable = c.pointer();
    std::vector<std::string> classNames;
    if (c.ok() && classTable != 0) {
        const auto classTableRva = bytes.rvaOf(classTable);
        if (!classTableRva)
            return damaged(r, "field class table", tableRva);
        ClassCursor t(bytes, *classTableRva);
        const uint16_t m = t.read<uint16_t>();
        for (uint16_t i = 0; i < m && t.ok(); ++i) {
            const uint64_t classRef = t.pointer();
            if (!t.ok())
                break;
            const auto cls = classAt(classRef);
            if (!cls)
                return damaged(r, "field class table", t.rva() - bytes.pointerSize());
            classNames.push_back(*cls ? (*cls)->name : std::string());
        }
        if (!t.ok())
            return damaged(r, "field class table", t.failedAt());
    }
    for (uint16_t i = 0; i < n && c.ok(); ++i) {
        PublishedField f;
        f.offset = c.read<uint32_t>();
        const uint16_t classIndex = c.read<uint16_t>();
        f.name = text(c.shortString());
        if (classIndex < classNames.size())
            f.className = classNames[classIndex];
        if (c.ok())
            r.out.fields.push_back(std::move(f));
    }
    if (!c.ok())
        return damaged(r, "field table", c.failedAt());
    return {};
}

// Interfaces: a 32-bit count (and 4 filler bytes in 64-bit packages), then
// entries {GUID, VTable, offset (+ filler to a pointer's size), getter}.
Status ClassReader::Index::readInterfaces(const ClassRead& r, uint32_t tableRva) const
{
    const uint64_t ptr = bytes.pointerSize();
    const uint64_t head = ptr; // the count, padded
    const uint64_t offsetAt = kGuidSize + ptr;
    const uint64_t entrySize = kGuidSize + 3 * ptr;
    const auto count = bytes.at<uint32_t>(tableRva);
    const auto all = count ? package.image().rvaRange(tableRva, head + *count * entrySize) : std::nullopt;
    if (!all)
        return damaged(r, "interface table", tableRva);
    for (uint32_t i = 0; i < *count; ++i) {
        const uint64_t at = head + i * entrySize;
        r.out.interfaces.push_back({guidText(*all->sub(at, kGuidSize)), all->readAt<int32_t>(at + offsetAt)});
    }
    return {};
}

Result<ClassAnatomy> ClassReader::read(const ClassRef& ref) const
{
    const Index& x = *m_index;
    if (x.format.selfPtrDistance == 0)
        return Failure(ErrorKind::NotFound, "No virtual method table of the package reads as one")
            .inFile(x.package.fileName());

    ClassAnatomy a;
    const auto h = headerAt(x.bytes, ref.vmtRva, x.format.selfPtrDistance);
    const VmtHeader header = h.value_or(VmtHeader{});
    const Index::ClassRead r{ref, header, "class " + oneLineName(x.text(ref.name)), a};
    const auto storedName = h ? selfConsistentName(x.bytes, *h, ref.vmtRva) : std::nullopt;
    if (!storedName)
        return x.damaged(r, "virtual method table", ref.vmtRva);

    a.name = x.text(*storedName);
    a.unit = x.text(ref.unit);
    a.vmtRva = ref.vmtRva;
    a.instanceSize = header[InstanceSize];
    auto parent = x.classAt(header[Parent]);
    if (!parent)
        return x.damaged(r, "parent", ref.vmtRva - x.format.selfPtrDistance + Parent * x.bytes.pointerSize());
    a.parent = std::move(*parent);

    // Each table the header points at, in this order; a nil pointer: none.
    struct Table {
        VmtSlot slot;
        const char* what; // as a damaged table is named
        Status (Index::*read)(const Index::ClassRead&, uint32_t) const;
    };
    const std::array<Table, 4> tables{{
        {TypeInfo, "type information", &Index::readTypeInfo},
        {MethodTable, "method table", &Index::readMethods},
        {FieldTable, "field table", &Index::readFields},
        {IntfTable, "interface table", &Index::readInterfaces},
    }};
    for (const Table& t : tables) {
        if (header[t.slot] == 0)
            continue;
        const auto tableRva = x.bytes.rvaOf(header[t.slot]);
        if (!tableRva)
            return x.damaged(r, t.what, ref.vmtRva);
        if (Status read = (x.*t.read)(r, *tableRva); !read)
            return read.failure();
    }
    return a;
}

std::vector<ClassRef> listVmtClasses(const PackageImage& package)
{
    std::vector<ClassRef> out;
    for (uint32_t i = 0; i < package.exportCount(); ++i) {
        const ExportEntry e = package.exportEntry(i);
        if (e.nameState != ExportNameState::Ok || !e.addressOk)
            continue;
        if (auto parsed = classes::parseVmtName(e.name))
            out.push_back({std::move(parsed->name), std::move(parsed->unit), e.address, std::string(e.name)});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const ClassRef& a, const ClassRef& b) { return a.exportName < b.exportName; });
    return out;
}

Result<ClassAnatomy> readClassAnatomy(const PackageImage& package, const ClassRef& ref)
{
    return ClassReader(package).read(ref);
}

} // namespace quillon
