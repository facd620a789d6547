/*
 * Builds resource sections, form streams, version data, string blocks and images as byte vectors,
 * little-endian whatever the host. The payload builders supply the data of ResourceItem entries;
 * packageWithResources adds the package information and hands over to packageWithInfoBytes, which
 * has resourceSection lay out the tree and then points the PE data directory at it. Offsets are
 * fixed before any directory is filled, because directory entries refer to parts further on.
 * FormStreamWriter only appends and keeps no nesting state, so the caller must close property
 * lists, child lists, collections and items in the right order.
 */
#include "support/ResourceFixtures.h"

#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>

namespace quillon::test {

namespace {

// Keeps only the low 16 bits, so a size or count passed here must be below 65536; 0x0409 comes out
// as 09 04.
void put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Patches four bytes that must already exist; unlike put32 it never grows the buffer, so the space
// has to be reserved first.
void set32(std::vector<uint8_t>& out, size_t off, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[off + size_t(i)] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}

void set16(std::vector<uint8_t>& out, size_t off, uint32_t v)
{
    out[off] = static_cast<uint8_t>(v & 0xFF);
    out[off + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// Alignment counts from the start of the vector, so a block built apart stays aligned only if it
// is later placed on such a boundary itself. A length already on the boundary adds nothing; to
// must not be zero.
void align(std::vector<uint8_t>& out, size_t to)
{
    while (out.size() % to)
        out.push_back(0);
}

// Two named ids match by name alone, letter case included, and two numbered ones by number. A
// named id never matches a numbered one, since only one of the optionals holds a value.
bool sameId(const ResId& a, const ResId& b)
{
    return a.name == b.name && (a.name || a.id == b.id);
}

std::vector<uint8_t> bytesOf(std::string_view s)
{
    return {s.begin(), s.end()};
}

} // namespace

// The tree has three levels, type, name and language, with a 16-byte data entry for each item
// below them. The directories and data entries are sized and zero-filled first, then patched while
// names and data are appended behind them. With one item the root is at 0, the type directory at
// 24, the name directory at 48, the data entry at 72, and the appended part starts at 88.
std::vector<uint8_t> resourceSection(uint32_t rva, const std::vector<ResourceItem>& items,
                                     ResourceSectionLayout* layout)
{
    // Group: types in order of first appearance, names within them, the
    // items (languages) within those.
    struct Name {
        ResId id;
        // Indexes into the items argument, so the layout can be reported in the caller's order
        // whatever the grouping.
        std::vector<size_t> items;
    };
    struct Type {
        ResId id;
        std::vector<Name> names;
    };
    std::vector<Type> types;
    for (size_t i = 0; i < items.size(); ++i) {
        // The pointers t and n must not outlive this pass: a later emplace_back may move the
        // elements they point to.
        Type* t = nullptr;
        for (Type& x : types)
            if (sameId(x.id, items[i].type))
                t = &x;
        if (!t)
            t = &types.emplace_back(Type{items[i].type, {}});
        Name* n = nullptr;
        for (Name& x : t->names)
            if (sameId(x.id, items[i].name))
                n = &x;
        if (!n)
            n = &t->names.emplace_back(Name{items[i].name, {}});
        n->items.push_back(i);
    }
    // Sizes of the directories, in the order written: root, type dirs, name
    // dirs, language dirs.
    std::vector<uint8_t> out;
    // A directory is a 16-byte header and 8 bytes for each entry, so two entries take 32 bytes.
    const auto dirSize = [](size_t entries) { return 16 + 8 * entries; };
    size_t off = dirSize(types.size());
    std::vector<size_t> typeDir, nameDirBase;
    for (const Type& t : types) {
        typeDir.push_back(off);
        off += dirSize(t.names.size());
    }
    // This needs a second pass because all type directories come before the first directory of the
    // next level; off already stands past them.
    std::vector<std::vector<size_t>> nameDir(types.size());
    for (size_t t = 0; t < types.size(); ++t)
        for (const Name& n : types[t].names) {
            nameDir[t].push_back(off);
            off += dirSize(n.items.size());
        }
    // Data entries follow the position in items, not the place in the tree: item 2 has its entry
    // at dataEntries + 32.
    const size_t dataEntries = off;
    off += 16 * items.size();
    out.assign(off, 0);
    // Names after the data entries, then the data.
    std::map<const std::u16string*, uint32_t> nameOffsets;
    // Appends a 16-bit length and the UTF-16 units without a terminator, and returns the offset
    // from the section's start. Since it grows out, no pointer into out may be kept across a call.
    const auto addName = [&](const std::u16string& s) {
        align(out, 2);
        const auto at = static_cast<uint32_t>(out.size());
        put16(out, static_cast<uint32_t>(s.size()));
        for (char16_t c : s)
            put16(out, c);
        return at;
    };
    // The high bit tells a name offset from a plain number: a name stored at offset 88 gives
    // 0x80000058.
    const auto key = [&](const ResId& id) { return id.name ? (0x80000000u | addName(*id.name)) : id.id; };
    // Only the two counts are filled in; the other header fields stay zero from the assign above.
    const auto header = [&](size_t at, size_t named, size_t numbered) {
        set16(out, at + 12, static_cast<uint32_t>(named));
        set16(out, at + 14, static_cast<uint32_t>(numbered));
    };
    const auto countNamed = [](const auto& list) {
        size_t n = 0;
        for (const auto& x : list)
            n += x.id.name ? 1 : 0;
        return n;
    };
    header(0, countNamed(types), types.size() - countNamed(types));
    std::vector<uint32_t> entryOf(items.size());
    for (size_t t = 0; t < types.size(); ++t) {
        // key may reallocate out. That does no harm here, because set32 takes the vector by
        // reference and indexes it only once its arguments are evaluated.
        set32(out, 16 + 8 * t, key(types[t].id));
        // In the second half of an entry the high bit marks a subdirectory. The language entries
        // below leave it clear, which tells a reader that the target is a data entry.
        set32(out, 16 + 8 * t + 4, 0x80000000u | static_cast<uint32_t>(typeDir[t]));
        header(typeDir[t], countNamed(types[t].names), types[t].names.size() - countNamed(types[t].names));
        for (size_t n = 0; n < types[t].names.size(); ++n) {
            const Name& name = types[t].names[n];
            set32(out, typeDir[t] + 16 + 8 * n, key(name.id));
            set32(out, typeDir[t] + 16 + 8 * n + 4, 0x80000000u | static_cast<uint32_t>(nameDir[t][n]));
            // Languages are plain numbers, so the named count is zero at this level.
            header(nameDir[t][n], 0, name.items.size());
            for (size_t l = 0; l < name.items.size(); ++l) {
                const size_t item = name.items[l];
                const size_t entry = dataEntries + 16 * item;
                set32(out, nameDir[t][n] + 16 + 8 * l, items[item].language);
                set32(out, nameDir[t][n] + 16 + 8 * l + 4, static_cast<uint32_t>(entry));
                entryOf[item] = static_cast<uint32_t>(entry);
            }
        }
    }
    std::vector<uint32_t> dataAt(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        // Padding comes before the offset is taken, so the recorded start is the aligned one; the
        // size stored below leaves the padding out.
        align(out, 4);
        dataAt[i] = static_cast<uint32_t>(out.size());
        out.insert(out.end(), items[i].data.begin(), items[i].data.end());
        // Directory offsets count from the section's start, but a data entry holds an RVA: with
        // rva 0x100000, data at 0x60 is recorded as 0x100060.
        set32(out, entryOf[i], rva + dataAt[i]);
        set32(out, entryOf[i] + 4, static_cast<uint32_t>(items[i].data.size()));
        // This is the code page field; the reserved field after it stays zero.
        set32(out, entryOf[i] + 8, 1252);
    }
    align(out, 4);
    if (layout) {
        layout->root = 0;
        layout->dataEntries = entryOf;
        layout->data = dataAt;
    }
    return out;
}

PeFile packageWithResources(const std::vector<ResourceItem>& items, const PackageTable& table,
                            ResourceSectionLayout* layout)
{
    return packageWithInfoBytes(items, packageInfoBytes(table), layout);
}

PeFile packageWithInfoBytes(const std::vector<ResourceItem>& items, std::vector<uint8_t> packageInfo,
                            ResourceSectionLayout* layout)
{
    std::vector<ResourceItem> all;
    // PACKAGEINFO must stay item 0, because the layout copied out below drops the first element.
    all.push_back({ResId::of(RT_RCDATA), ResId::named(u"PACKAGEINFO"), 0, std::move(packageInfo)});
    all.insert(all.end(), items.begin(), items.end());
    ResourceSectionLayout own;
    const std::vector<uint8_t> section = resourceSection(kResourceSectionRva, all, &own);
    PeFile file = PeBuilder().packageExports().addSection(".rsrc", kResourceSectionRva, section).build();
    // Entry 2 of the data directories is the resource table. Each entry takes 8 bytes, the RVA and
    // then the size.
    file.put32(file.layout.dataDirectories + 2 * 8, kResourceSectionRva);
    file.put32(file.layout.dataDirectories + 2 * 8 + 4, static_cast<uint32_t>(section.size()));
    if (layout) {
        layout->root = own.root;
        // Leaving out PACKAGEINFO makes index i of the layout match items[i]. The section has at
        // least that one item, so begin() + 1 is valid even when items is empty.
        layout->dataEntries.assign(own.dataEntries.begin() + 1, own.dataEntries.end());
        layout->data.assign(own.data.begin() + 1, own.data.end());
    }
    return file;
}

// Finds the section by its RVA, not its name, and adds sectionOffset without a range check.
// Offsets from a ResourceSectionLayout can be passed as they are.
size_t resourceFileOffset(const PeFile& file, uint32_t sectionOffset)
{
    for (const PeLayout::Section& s : file.layout.sections)
        if (s.rva == kResourceSectionRva)
            return s.fileOffset + sectionOffset;
    throw std::logic_error("no resource section");
}

// Form streams.

FormStreamWriter::FormStreamWriter() : m_bytes{'T', 'P', 'F', '0'} {}

// The length is a single byte, hence the limit of 255. An empty string is just a 0 byte, the same
// as end(), so an empty property name would read as the end of the properties.
void FormStreamWriter::shortString(std::string_view s)
{
    if (s.size() > 255)
        throw std::invalid_argument("short string too long");
    u8(static_cast<uint8_t>(s.size()));
    m_bytes.insert(m_bytes.end(), s.begin(), s.end());
}

void FormStreamWriter::u32(uint32_t v)
{
    put32(m_bytes, v);
}

// Flags 3 with position 3 give F3, then the integer value 04 03 00 00 00, then the names. The
// position is written only when flag 2 is set, as 0 if none was given, and is ignored otherwise.
// Properties, end(), child objects and another end() must follow.
FormStreamWriter& FormStreamWriter::object(std::string_view className, std::string_view name, uint8_t flags,
                                           std::optional<int32_t> position)
{
    if (flags) {
        u8(static_cast<uint8_t>(0xF0 | flags));
        if (flags & 2)
            int32(position.value_or(0));
    }
    shortString(className);
    shortString(name);
    return *this;
}

FormStreamWriter& FormStreamWriter::end()
{
    u8(0);
    return *this;
}

FormStreamWriter& FormStreamWriter::prop(std::string_view name)
{
    shortString(name);
    return *this;
}

FormStreamWriter& FormStreamWriter::int8(int8_t v)
{
    u8(2);
    u8(static_cast<uint8_t>(v));
    return *this;
}

// The value is stored in two's complement: -300 is 0xFED4 and gives 03 D4 FE.
FormStreamWriter& FormStreamWriter::int16(int16_t v)
{
    u8(3);
    put16(m_bytes, static_cast<uint16_t>(v));
    return *this;
}

FormStreamWriter& FormStreamWriter::int32(int32_t v)
{
    u8(4);
    u32(static_cast<uint32_t>(v));
    return *this;
}

// The low half goes first: 5000000000 is 0x12A05F200, written as 0x2A05F200 and then 1.
FormStreamWriter& FormStreamWriter::int64(int64_t v)
{
    u8(19);
    u32(static_cast<uint32_t>(uint64_t(v) & 0xFFFFFFFF));
    u32(static_cast<uint32_t>(uint64_t(v) >> 32));
    return *this;
}

// Writes the 80-bit format piece by piece, so the bytes don't depend on how the compiler stores
// long double. For 1.5, frexp gives 0.75 and e = 1, so the significand is 0xC000000000000000 and
// the top word 0x3FFF; -1.5 changes only the top word, to 0xBFFF. Zero keeps both fields at 0.
FormStreamWriter& FormStreamWriter::extended(long double v)
{
    // Sign, 15-bit exponent, 64-bit significand with its integer bit.
    u8(5);
    uint64_t significand = 0;
    uint16_t top = 0;
    if (v != 0) {
        int e = 0;
        const long double m = std::frexp(std::fabs(v), &e); // [0.5, 1)
        // As m is at least 0.5 and below 1, scaling by 2^64 sets the top bit, which is the
        // explicit integer bit, and still fits in 64 bits.
        significand = static_cast<uint64_t>(std::ldexp(m, 64));
        // frexp's fraction is half of the 1.x form used here, so the exponent is one less than e
        // before the bias of 16383 is added.
        top = static_cast<uint16_t>(e - 1 + 16383);
    }
    if (v < 0)
        top |= 0x8000;
    u32(static_cast<uint32_t>(significand & 0xFFFFFFFF));
    u32(static_cast<uint32_t>(significand >> 32));
    put16(m_bytes, top);
    return *this;
}

FormStreamWriter& FormStreamWriter::single(float v)
{
    u8(15);
    uint32_t bits;
    // Copies the bit pattern rather than converting the value: 0.1f is 0x3DCCCCCD and is written
    // CD CC CC 3D.
    std::memcpy(&bits, &v, 4);
    u32(bits);
    return *this;
}

// Takes the integer as stored, not an amount: Delphi's Currency is scaled by 10000, so 12345
// stands for 1.2345.
FormStreamWriter& FormStreamWriter::currency(int64_t stored)
{
    u8(16);
    u32(static_cast<uint32_t>(uint64_t(stored) & 0xFFFFFFFF));
    u32(static_cast<uint32_t>(uint64_t(stored) >> 32));
    return *this;
}

static void putDouble(std::vector<uint8_t>& out, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    put32(out, static_cast<uint32_t>(bits & 0xFFFFFFFF));
    put32(out, static_cast<uint32_t>(bits >> 32));
}

// Has the same payload as dbl(); only the type byte tells a reader that the number is a date.
FormStreamWriter& FormStreamWriter::date(double v)
{
    u8(17);
    putDouble(m_bytes, v);
    return *this;
}

FormStreamWriter& FormStreamWriter::dbl(double v)
{
    u8(21);
    putDouble(m_bytes, v);
    return *this;
}

// Throws for more than 255 bytes, through shortString; lstring() has a 32-bit length for longer
// text.
FormStreamWriter& FormStreamWriter::string(std::string_view bytes)
{
    u8(6);
    shortString(bytes);
    return *this;
}

FormStreamWriter& FormStreamWriter::lstring(std::string_view bytes)
{
    u8(12);
    u32(static_cast<uint32_t>(bytes.size()));
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

FormStreamWriter& FormStreamWriter::ident(std::string_view name)
{
    u8(7);
    shortString(name);
    return *this;
}

// The type byte is itself the value, so no payload follows.
FormStreamWriter& FormStreamWriter::boolean(bool v)
{
    u8(v ? 9 : 8);
    return *this;
}

FormStreamWriter& FormStreamWriter::nil()
{
    u8(13);
    return *this;
}

// Writes the same byte as end(). It works as a property's value, but inside list() it would read
// as the end of the list.
FormStreamWriter& FormStreamWriter::null()
{
    u8(0);
    return *this;
}

FormStreamWriter& FormStreamWriter::binary(const std::vector<uint8_t>& data)
{
    u8(10);
    u32(static_cast<uint32_t>(data.size()));
    m_bytes.insert(m_bytes.end(), data.begin(), data.end());
    return *this;
}

// The names end with an empty one, so an empty set is 0B 00 and an empty string among items would
// cut the set short.
FormStreamWriter& FormStreamWriter::set(const std::vector<std::string>& items)
{
    u8(11);
    for (const std::string& i : items)
        shortString(i);
    u8(0);
    return *this;
}

// The length counts UTF-16 units, not bytes: five units are stored as 5 followed by 10 bytes.
FormStreamWriter& FormStreamWriter::wstring(std::u16string_view text)
{
    u8(18);
    u32(static_cast<uint32_t>(text.size()));
    for (char16_t c : text)
        put16(m_bytes, c);
    return *this;
}

// Here the length counts bytes, so an accented letter of two bytes adds 2 to it.
FormStreamWriter& FormStreamWriter::utf8(std::string_view text)
{
    u8(20);
    u32(static_cast<uint32_t>(text.size()));
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    return *this;
}

FormStreamWriter& FormStreamWriter::list()
{
    u8(1);
    return *this;
}

FormStreamWriter& FormStreamWriter::collection()
{
    u8(14);
    return *this;
}

// item(2) writes 04 02 00 00 00 and then the marker 01; without an order only the marker is
// written.
FormStreamWriter& FormStreamWriter::item(std::optional<int32_t> order)
{
    if (order)
        int32(*order);
    u8(1);
    return *this;
}

// Adds no type byte or length, so the bytes must already have the form needed at this point of the
// stream.
FormStreamWriter& FormStreamWriter::raw(std::vector<uint8_t> bytes)
{
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

// Version information.

namespace {

// A node: header, key, padding, value, padding, children; wLength set last.
std::vector<uint8_t> versionNode(std::u16string_view key, uint16_t type, uint16_t valueLength,
                                 const std::vector<uint8_t>& value, const std::vector<std::vector<uint8_t>>& children)
{
    std::vector<uint8_t> out;
    // A placeholder, because the total length includes the children and is known only at the end.
    // It is a 16-bit field, so a node must stay below 65536 bytes.
    put16(out, 0);
    put16(out, valueLength);
    put16(out, type);
    for (char16_t c : key)
        put16(out, c);
    put16(out, 0);
    // Padding is measured from the node's own start. It holds in the finished resource because
    // children are placed on 4-byte boundaries and resourceSection aligns the data as well. For
    // VS_VERSION_INFO, 6 header bytes and 32 key bytes make 38, so the value starts at 40.
    align(out, 4);
    out.insert(out.end(), value.begin(), value.end());
    for (const auto& child : children) {
        // This padding belongs to the parent's length, not to that of the child before it; nothing
        // is added after the last child.
        align(out, 4);
        out.insert(out.end(), child.begin(), child.end());
    }
    set16(out, 0, static_cast<uint32_t>(out.size()));
    return out;
}

} // namespace

std::vector<uint8_t> versionResource(const VersionPlan& plan)
{
    std::vector<uint8_t> fixed;
    // These thirteen 32-bit values make 52 bytes, the value length given for the root node below;
    // change the two together.
    for (uint32_t v : {0xFEEF04BDu, 0x00010000u, plan.fileMs, plan.fileLs, plan.productMs, plan.productLs, 0x3Fu,
                       plan.fileFlags, 0x4u, 0x2u, 0u, 0u, 0u})
        put32(fixed, v);
    std::vector<std::vector<uint8_t>> tables;
    for (const VersionTable& t : plan.tables) {
        std::vector<std::vector<uint8_t>> strings;
        for (const auto& [name, value] : t.strings) {
            std::vector<uint8_t> v;
            for (char16_t c : value)
                put16(v, c);
            put16(v, 0);
            const auto chars = static_cast<uint16_t>(value.size() + 1);
            const uint16_t length = plan.lengths == VersionLengths::Bytes        ? uint16_t(chars * 2)
                                    : plan.lengths == VersionLengths::OneTooMany ? uint16_t(chars + 1)
                                                                                 : chars;
            strings.push_back(versionNode(name, 1, length, v, {}));
        }
        const std::u16string key(t.key.begin(), t.key.end());
        tables.push_back(versionNode(key, 1, 0, {}, strings));
    }
    std::vector<std::vector<uint8_t>> parts;
    // A plan without tables or translations leaves out the matching block instead of writing an
    // empty one.
    if (!tables.empty())
        parts.push_back(versionNode(u"StringFileInfo", 1, 0, {}, tables));
    if (!plan.translations.empty()) {
        std::vector<uint8_t> value;
        for (uint32_t t : plan.translations)
            put32(value, t);
        // Translation is binary data (type 0), so its length is in bytes whichever convention
        // plan.lengths selects for the strings.
        parts.push_back(versionNode(u"VarFileInfo", 1, 0, {},
                                    {versionNode(u"Translation", 0, static_cast<uint16_t>(value.size()), value, {})}));
    }
    return versionNode(u"VS_VERSION_INFO", 0, 52, fixed, parts);
}

// The block always has 16 slots, as a string is found by its position. An empty slot is a lone
// zero length, so no strings at all give 32 bytes; strings after the sixteenth are dropped.
std::vector<uint8_t> stringBlock(const std::vector<std::u16string>& strings)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < 16; ++i) {
        const std::u16string s = i < strings.size() ? strings[i] : std::u16string();
        put16(out, static_cast<uint32_t>(s.size()));
        for (char16_t c : s)
            put16(out, c);
    }
    return out;
}

std::vector<uint8_t> bitmapResource(int width, int height, uint32_t rgb)
{
    std::vector<uint8_t> out;
    // Rows are padded to 4 bytes: width 4 needs 12 bytes and no padding, width 5 needs 15 and
    // takes 16.
    const uint32_t row = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    for (uint32_t v : {40u, static_cast<uint32_t>(width), static_cast<uint32_t>(height)})
        put32(out, v);
    put16(out, 1);
    put16(out, 24);
    for (uint32_t v : {0u, row * static_cast<uint32_t>(height), 0u, 0u, 0u, 0u})
        put32(out, v);
    for (int y = 0; y < height; ++y) {
        const size_t start = out.size();
        for (int x = 0; x < width; ++x) {
            // Pixels are stored blue first, so 0xFF0000 (red) becomes 00 00 FF.
            out.push_back(static_cast<uint8_t>(rgb & 0xFF));
            out.push_back(static_cast<uint8_t>((rgb >> 8) & 0xFF));
            out.push_back(static_cast<uint8_t>((rgb >> 16) & 0xFF));
        }
        while (out.size() - start < row)
            out.push_back(0);
    }
    return out;
}

std::vector<uint8_t> iconImage(int size, uint32_t argb)
{
    std::vector<uint8_t> out;
    const auto n = static_cast<uint32_t>(size);
    // The mask has one bit for each pixel, with rows rounded up to 32 bits: sizes 16 and 32 both
    // take 4 bytes a row, 33 takes 8.
    const uint32_t maskRow = ((n + 31) / 32) * 4;
    // The header gives twice the height because it covers the colour image and the mask below it.
    for (uint32_t v : {40u, n, n * 2})
        put32(out, v);
    put16(out, 1);
    put16(out, 32);
    for (uint32_t v : {0u, n * n * 4 + maskRow * n, 0u, 0u, 0u, 0u})
        put32(out, v);
    for (uint32_t i = 0; i < n * n; ++i)
        put32(out, argb);
    // Zero mask bits leave all pixels drawn.
    out.insert(out.end(), size_t(maskRow) * n, 0);
    return out;
}

// images must have an entry for each element of idAndSize, in the same order; only their sizes are
// used. An entry is 14 bytes and ends with the id of the icon resource, where an icon file would
// have an offset.
std::vector<uint8_t> iconGroup(const std::vector<std::pair<uint16_t, int>>& idAndSize,
                               const std::vector<std::vector<uint8_t>>& images)
{
    std::vector<uint8_t> out;
    put16(out, 0);
    put16(out, 1);
    put16(out, static_cast<uint32_t>(idAndSize.size()));
    for (size_t i = 0; i < idAndSize.size(); ++i) {
        const auto [id, size] = idAndSize[i];
        // The field is one byte, and the format uses 0 for 256 pixels.
        out.push_back(static_cast<uint8_t>(size >= 256 ? 0 : size));
        out.push_back(static_cast<uint8_t>(size >= 256 ? 0 : size));
        out.push_back(0);
        out.push_back(0);
        put16(out, 1);
        put16(out, 32);
        put32(out, static_cast<uint32_t>(images[i].size()));
        put16(out, id);
    }
    return out;
}

// The order of the end() calls carries the structure: an object's properties are closed first,
// then its children, and nothing checks that they balance.
std::vector<uint8_t> everyValueForm()
{
    std::vector<uint8_t> small{1, 2, 0xFF};
    std::vector<uint8_t> forty;
    for (uint8_t i = 0; i < 40; ++i)
        forty.push_back(i);
    FormStreamWriter f;
    f.object("TMainForm", "MainForm");
    f.prop("Left").int8(10);
    f.prop("Top").int16(-300);
    f.prop("Width").int32(100000);
    f.prop("Tag").int64(5000000000);
    f.prop("Ratio").extended(1.5L);
    f.prop("Small").extended(0.000015L);
    f.prop("Scale").single(0.1f);
    f.prop("Price").currency(12345);
    f.prop("Stamp").date(36526.25);
    f.prop("Big").dbl(1e20);
    f.prop("Caption").string("it's");
    f.prop("Hint").string("");
    f.prop("Memo").lstring("\r\nline");
    f.prop("Color").ident("clBtnFace");
    f.prop("Visible").boolean(false);
    f.prop("Enabled").boolean(true);
    f.prop("PopupMenu").nil();
    f.prop("Value").null();
    f.prop("Anchors").set({"akLeft", "akTop"});
    f.prop("Options").set({});
    f.prop("WideText").wstring(u"Gr\u00FC\u00DFe");
    f.prop("Utf8Text").utf8("Caf\xC3\xA9");
    f.prop("Data").binary(small);
    f.prop("Items.Strings").list().string("one").string("two").end();
    f.prop("Empty.Strings").list().end();
    f.prop("Picture.Data").binary(forty);
    f.prop("LongText").string(std::string(70, 'A'));
    f.prop("Columns").collection();
    f.item().prop("Width").int8(1).end();
    f.item(2).prop("Title").string("x").end();
    // Ends the collection; each item above has already closed its own properties.
    f.end();
    f.prop("NoColumns").collection().end();
    f.end(); // properties
    // The first end() closes the button's properties, the second its empty child list.
    f.object("TButton", "Button1").prop("Caption").string("OK").end().end();
    f.object("TPanel", "Panel1", 1 | 2, 3).end().end();
    f.object("TFrame", "Frame1", 4).end().end();
    f.object("TLabel", "").end().end();
    f.end(); // children
    return f.bytes();
}

std::vector<uint8_t> loginDialogForm()
{
    FormStreamWriter f;
    f.object("TLoginDialog", "LoginDialog").prop("Caption").string("Database Login").end();
    f.object("TButton", "OKButton").prop("Caption").string("OK").end().end();
    f.end();
    return f.bytes();
}

PeFile resourcePackage()
{
    VersionPlan english;
    english.tables = {
        {"040904E4",
         {{u"CompanyName", u"Quillon Test Corp"}, {u"FileVersion", u"7.0.8.1"}, {u"ProductName", u"Resource Demo"}}}};
    // Stored low word first, this gives the language 0x0409 and then the code page 0x04E4, the
    // order in which the table key above spells them.
    english.translations = {0x04E40409};
    VersionPlan german;
    german.fileMs = 0x00010001;
    german.fileLs = 0;
    german.productMs = 0x00010000;
    german.lengths = VersionLengths::Bytes;
    german.tables = {{"040704E4", {{u"FileVersion", u"1.0"}, {u"CompanyName", u"Quillon Test GmbH"}}}};
    german.translations = {0x04E40407};
    const std::vector<uint8_t> icon16 = iconImage(16, 0xFF0000FF);
    const std::vector<uint8_t> icon32 = iconImage(32, 0xFF00FF00);
    // The two version resources share type and name, so they become two language entries of one
    // directory. The icon ids 1 and 2 must match those listed in the icon group.
    return packageWithResources({
        {ResId::of(RT_RCDATA), ResId::named(u"TMAINFORM"), 0, everyValueForm()},
        {ResId::of(RT_RCDATA), ResId::named(u"TLOGINDIALOG"), 0, loginDialogForm()},
        {ResId::of(16), ResId::of(1), 0x0409, versionResource(english)},
        {ResId::of(16), ResId::of(1), 0x0407, versionResource(german)},
        {ResId::of(2), ResId::named(u"LOGO"), 0, bitmapResource(4, 2, 0xFF0000)},
        {ResId::of(3), ResId::of(1), 0, icon16},
        {ResId::of(3), ResId::of(2), 0, icon32},
        {ResId::of(14), ResId::named(u"MAINICON"), 0, iconGroup({{1, 16}, {2, 32}}, {icon16, icon32})},
        {ResId::of(6), ResId::of(1), 0x0409, stringBlock({u"Hello", u"", u"W\u00F6rld"})},
        {ResId::of(6), ResId::of(4096), 0x0409,
         stringBlock({u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"Last one"})},
        {ResId::named(u"CUSTOM"), ResId::of(7), 0, bytesOf("custom data")},
    });
}

} // namespace quillon::test
