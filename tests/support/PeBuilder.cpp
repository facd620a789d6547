/*
 * Assembles small PE images in memory, with export, resource and import data, and records where
 * each structure landed so that tests can damage it precisely. The setters of PeBuilder just
 * collect input; build then computes sizes, places the sections and writes the bytes through
 * Writer, filling PeLayout on the way. The size pass and the write pass repeat the same arithmetic
 * and have to change together. importSection produces a separate blob for addSection and
 * directoryAt, and makeBigPackage drives the builder with generated names for large inputs.
 */
#include "support/PeBuilder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>

namespace quillon::test {

namespace {

constexpr uint32_t kSectionAlignment = 0x1000;
constexpr uint32_t kFileAlignment = 0x200;
constexpr size_t kPeOffset = 0x80;

// Rounds up to a multiple of a, so 0x201 with 0x200 gives 0x400, while 0 and exact multiples stay
// as they are. The sum is taken in 64 bits so that it cannot wrap before the division, but the
// result is cut to 32 bits.
uint32_t alignUp(uint64_t v, uint32_t a)
{
    return static_cast<uint32_t>((v + a - 1) / a * a);
}

// Writes numbers at file offsets of a vector it borrows, which must outlive it. Values are copied
// in the byte order of the host, so the little-endian PE fields come out right on a little-endian
// machine.
class Writer {
public:
    explicit Writer(std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    void u8(size_t off, uint8_t v) { at(off, 1)[0] = v; }
    void u16(size_t off, uint16_t v) { std::memcpy(at(off, 2), &v, 2); }
    void u32(size_t off, uint32_t v) { std::memcpy(at(off, 4), &v, 4); }
    void u64(size_t off, uint64_t v) { std::memcpy(at(off, 8), &v, 8); }
    void raw(size_t off, const void* p, size_t n)
    {
        // An empty vector may return a null data pointer, which memcpy must not get even for zero
        // bytes. A zero-length write therefore does not grow the buffer either.
        if (n)
            std::memcpy(at(off, n), p, n);
    }

private:
    uint8_t* at(size_t off, size_t n)
    {
        // A write past the end grows the buffer and fills the gap with zeros. Growth can move the
        // storage, so the returned pointer is good for the immediate write and must not be kept.
        if (off + n > m_bytes.size())
            m_bytes.resize(off + n);
        return m_bytes.data() + off;
    }
    std::vector<uint8_t>& m_bytes;
};

// Adds up the bytes modulo 256: rtl is 114 + 116 + 108 = 338, which is stored as 82. The sum
// depends on case but not on the order of the letters.
uint8_t nameHash(const std::string& s)
{
    uint8_t h = 0;
    for (unsigned char c : s)
        h = static_cast<uint8_t>(h + c);
    return h;
}

} // namespace

// Resource tree entries count from the start of the resource directory and not from the start of
// the file. The result is meaningful for a file that has resources and an offset at or after that
// start.
uint32_t PeLayout::resourceOffset(size_t fileOffset) const
{
    return static_cast<uint32_t>(fileOffset - resourceDirectory);
}

// Like put16 and put32, this patches a finished image; an offset past the end makes the file
// longer instead of failing. Checks on the recorded layout are left to the caller.
void PeFile::put8(size_t off, uint8_t v)
{
    Writer(bytes).u8(off, v);
}

void PeFile::put16(size_t off, uint16_t v)
{
    Writer(bytes).u16(off, v);
}

void PeFile::put32(size_t off, uint32_t v)
{
    Writer(bytes).u32(off, v);
}

uint32_t PeFile::get32(size_t off) const
{
    uint32_t v = 0;
    // A field that does not fit entirely inside the file reads as 0, so the caller cannot tell it
    // from a stored zero.
    if (off + 4 <= bytes.size())
        std::memcpy(&v, bytes.data() + off, 4);
    return v;
}

// Can only shorten the file. The layout is left alone, so its offsets may point past the new end
// afterwards.
void PeFile::truncate(size_t size)
{
    if (size < bytes.size())
        bytes.resize(size);
}

void PeFile::writeTo(const std::string& path) const
{
    // Replaced rather than rewritten in place: truncating and rewriting a
    // file makes some file systems flush it on close, slow in test loops.
    std::remove(path.c_str());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot create " + path);
    // An empty file counts as written, since there is no data to pass to fwrite.
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the condition so that the file is closed even when the write fell
    // short. Its result matters too, because buffered data may reach the disk only at this point.
    if (std::fclose(f) != 0 || !ok)
        throw std::runtime_error("cannot write " + path);
}

// Builds the table as flags, a count with the required names, a count with the contained units,
// and optionally the package's own name. Entries are packed without padding: with vcl30 as the one
// required name, the first list takes 7 bytes and the second count lands at the odd offset 15. The
// writer and the push_back calls can alternate because both work on the same vector.
std::vector<uint8_t> packageInfoBytes(const PackageTable& table, std::string_view ownName)
{
    std::vector<uint8_t> out;
    Writer w(out);
    w.u32(0, table.flags);
    w.u32(4, static_cast<uint32_t>(table.required.size()));
    for (const std::string& r : table.required) {
        out.push_back(nameHash(r));
        out.insert(out.end(), r.begin(), r.end());
        out.push_back(0);
    }
    const size_t at = out.size();
    w.u32(at, static_cast<uint32_t>(table.contains.size()));
    for (const PackageUnit& u : table.contains) {
        out.push_back(u.flags);
        out.push_back(nameHash(u.name));
        out.insert(out.end(), u.name.begin(), u.name.end());
        out.push_back(0);
    }
    if (!ownName.empty()) {
        out.push_back(nameHash(std::string(ownName)));
        out.insert(out.end(), ownName.begin(), ownName.end());
        out.push_back(0);
    }
    return out;
}

std::vector<uint8_t> descriptionBytes(std::u16string_view text, bool terminated)
{
    std::vector<uint8_t> out;
    for (char16_t c : text) {
        // Low byte first, written by hand, gives UTF-16LE on any host.
        out.push_back(static_cast<uint8_t>(c & 0xFF));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    if (terminated) {
        out.push_back(0);
        out.push_back(0);
    }
    return out;
}

PeBuilder& PeBuilder::pe32Plus(bool on)
{
    m_pe32Plus = on;
    return *this;
}

PeBuilder& PeBuilder::dll(bool on)
{
    m_dll = on;
    return *this;
}

// The full value is kept here, but build stores just its low 32 bits in a PE32 image.
PeBuilder& PeBuilder::imageBase(uint64_t base)
{
    m_imageBase = base;
    return *this;
}

// The name is stored in the export directory, so it does not reach the file unless there are
// exports or emptyExportDirectory is on.
PeBuilder& PeBuilder::moduleName(std::string name)
{
    m_moduleName = std::move(name);
    return *this;
}

// An empty name makes an export by ordinal alone. Without an address, build assigns the next byte
// of .text. Duplicates are accepted here; when two exports share an ordinal, the later address
// overwrites the earlier one.
PeBuilder& PeBuilder::addExport(std::string name, uint32_t ordinal, std::optional<uint32_t> address)
{
    m_exports.push_back({std::move(name), ordinal, address});
    return *this;
}

// Replaces the default base, which is the lowest ordinal. A base above some ordinals leaves those
// exports without an address slot while their names stay: ordinal 3 with base 5 is stored as index
// 0xFFFE.
PeBuilder& PeBuilder::ordinalBase(uint32_t base)
{
    m_base = base;
    return *this;
}

PeBuilder& PeBuilder::keepNameOrder(bool on)
{
    m_keepNameOrder = on;
    return *this;
}

PeBuilder& PeBuilder::emptyExportDirectory(bool on)
{
    m_emptyExportDirectory = on;
    return *this;
}

// build groups resources by type and name, so adding the same pair again gives another language
// entry under that name and does not replace the first.
PeBuilder& PeBuilder::addResource(uint32_t type, std::string name, std::vector<uint8_t> data, uint16_t language)
{
    m_resources.push_back({type, std::move(name), std::move(data), language});
    return *this;
}

PeBuilder& PeBuilder::packageInfo(const PackageTable& table)
{
    return addResource(RT_RCDATA, "PACKAGEINFO", packageInfoBytes(table));
}

// Takes the bytes as they are, which lets a test supply a table that packageInfoBytes would not
// produce.
PeBuilder& PeBuilder::packageInfoRaw(std::vector<uint8_t> table)
{
    return addResource(RT_RCDATA, "PACKAGEINFO", std::move(table));
}

PeBuilder& PeBuilder::description(std::u16string_view text)
{
    return addResource(RT_RCDATA, "DESCRIPTION", descriptionBytes(text));
}

// Stores data that build places in .text behind the code bytes. The index is not checked until
// build runs.
PeBuilder& PeBuilder::directoryData(int index, std::vector<uint8_t> data)
{
    m_directoryData.emplace_back(index, std::move(data));
    return *this;
}

// Alignment is checked at once, but the position is checked in build. Sections have to be added in
// rising RVA order, above the builder's own, or build throws.
PeBuilder& PeBuilder::addSection(std::string name, uint32_t rva, std::vector<uint8_t> data)
{
    if (rva % kSectionAlignment != 0)
        throw std::invalid_argument("addSection: RVA not aligned");
    m_extraSections.push_back({std::move(name), rva, std::move(data)});
    return *this;
}

// Points a directory at data placed elsewhere, such as a section from addSection. Index 0 and 2
// are refused because build fills the export and resource entries itself. These entries are
// written last, so they win over directoryData for the same index.
PeBuilder& PeBuilder::directoryAt(int index, uint32_t rva, uint32_t size)
{
    if (index < 1 || index > 15 || index == 2)
        throw std::invalid_argument("directoryAt: index " + std::to_string(index));
    m_directoryAt.emplace_back(index, rva, size);
    return *this;
}

// Lays out the descriptors with a closing zero one, then the tables of the modules, then the
// names. For one module with two symbols in PE32 and lookup tables on, the descriptors take 40
// bytes, the lookup table starts at 40, the slots at 52 and the names at 64. The addresses inside
// are absolute RVAs, so the bytes are valid at the given rva alone.
ImportSection importSection(uint32_t rva, const std::vector<ImportedModule>& modules, bool pe32Plus,
                            bool withLookupTables)
{
    ImportSection out;
    out.rva = rva;
    const size_t width = pe32Plus ? 8 : 4;
    out.directorySize = static_cast<uint32_t>(20 * (modules.size() + 1));
    size_t at = out.directorySize;
    std::vector<size_t> lookupAt(modules.size()), slotsAt(modules.size());
    for (size_t m = 0; m < modules.size(); ++m) {
        // The extra entry is the zero that ends a table.
        const size_t tableSize = width * (modules[m].symbols.size() + 1);
        if (withLookupTables) {
            lookupAt[m] = at;
            at += tableSize;
        }
        slotsAt[m] = at;
        at += tableSize;
    }
    Writer w(out.bytes);
    // Grows the buffer over the descriptors and tables in one step. The zeros this leaves behind
    // serve as table terminators and are not written separately.
    w.u8(at, 0);
    auto thunk = [&](size_t off, uint64_t v) {
        if (pe32Plus)
            w.u64(off, v);
        else
            w.u32(off, static_cast<uint32_t>(v));
    };
    out.slotRvas.resize(modules.size());
    for (size_t m = 0; m < modules.size(); ++m) {
        const ImportedModule& mod = modules[m];
        for (size_t i = 0; i < mod.symbols.size(); ++i) {
            const ImportedSymbol& sym = mod.symbols[i];
            uint64_t value = 0;
            if (sym.name.empty()) {
                // The top bit marks an import by ordinal, so ordinal 3 becomes 0x80000003 in PE32.
                // For a named symbol the ordinal field is stored as the hint in front of the name
                // instead.
                value = (pe32Plus ? (uint64_t(1) << 63) : (uint64_t(1) << 31)) | sym.ordinal;
            } else {
                // Hint and name entries must start at an even offset, so an odd position moves up
                // by one.
                at = (at + 1) & ~size_t(1);
                value = rva + at;
                w.u16(at, sym.ordinal);
                w.raw(at + 2, sym.name.data(), sym.name.size());
                w.u8(at + 2 + sym.name.size(), 0);
                at += 2 + sym.name.size() + 1;
            }
            // On disk the slot and lookup tables hold the same values. The loader later overwrites
            // the slots with addresses, and slotRvas lets a test find a slot by module and symbol
            // index.
            thunk(slotsAt[m] + i * width, value);
            if (withLookupTables)
                thunk(lookupAt[m] + i * width, value);
            out.slotRvas[m].push_back(static_cast<uint32_t>(rva + slotsAt[m] + i * width));
        }
        const size_t desc = 20 * m;
        // The two fields between the lookup table and the module name are not written and stay
        // zero. Without lookup tables the first field is zero as well, and a reader has to use the
        // slot table.
        w.u32(desc, withLookupTables ? static_cast<uint32_t>(rva + lookupAt[m]) : 0);
        w.u32(desc + 12, static_cast<uint32_t>(rva + at));
        w.u32(desc + 16, static_cast<uint32_t>(rva + slotsAt[m]));
        w.raw(at, mod.name.data(), mod.name.size());
        w.u8(at + mod.name.size(), 0);
        at += mod.name.size() + 1;
    }
    w.u8(out.directorySize - 1, 0); // the zero descriptor
    return out;
}

// With exports 1 and 2 present, Initialize gets 3 and Finalize gets 4; with none they get 1 and 2.
// The numbers are fixed at the time of the call, so exports added later must avoid them.
PeBuilder& PeBuilder::packageExports()
{
    const uint32_t next = m_exports.empty() ? 1
                                            : std::max_element(
                                                  m_exports.begin(), m_exports.end(),
                                                  [](const Export& a, const Export& b) {
                                                      return a.ordinal < b.ordinal;
                                                  })->ordinal +
                                                  1;
    addExport("Initialize", next);
    return addExport("Finalize", next + 1);
}

// Measures first, then sets section positions, then writes, because headers and directories refer
// to data that comes later in the file. The builder is not changed, so it can be altered and built
// again.
PeFile PeBuilder::build() const
{
    PeFile out;
    PeLayout& L = out.layout;
    std::vector<uint8_t>& bytes = out.bytes;
    Writer w(bytes);

    // --- exports: base, address table, name order ---
    const bool haveExports = !m_exports.empty() || m_emptyExportDirectory;
    uint32_t base = 1;
    uint32_t nFunctions = 0;
    if (!m_exports.empty()) {
        uint32_t lo = UINT32_MAX, hi = 0;
        for (const Export& e : m_exports) {
            lo = std::min(lo, e.ordinal);
            hi = std::max(hi, e.ordinal);
        }
        base = m_base.value_or(lo);
        // The address table spans the range without gaps: ordinals 1 and 5 need five slots, and
        // the three unused ones stay zero. If the base lies above the highest ordinal, the table
        // is empty.
        nFunctions = hi >= base ? hi - base + 1 : 0;
    } else if (m_base) {
        base = *m_base;
    }
    std::vector<const Export*> named;
    for (const Export& e : m_exports)
        if (!e.name.empty())
            named.push_back(&e);
    // Readers may search the name table by halving, which needs names in rising byte order.
    // keepNameOrder gives that up so that a test can present an unsorted table.
    if (!m_keepNameOrder)
        std::stable_sort(named.begin(), named.end(),
                         [](const Export* a, const Export* b) { return a->name < b->name; });
    uint32_t defaultAddresses = 0;
    for (const Export& e : m_exports)
        if (!e.address)
            ++defaultAddresses;

    // --- section sizes ---
    const uint32_t codeSize = std::max<uint32_t>(16, defaultAddresses);
    // The code area is at least 16 bytes, so .text is not empty even without exports. The blobs
    // follow it, and the write loop below must round in the same way to stay inside this size.
    uint32_t textSize = codeSize;
    for (const auto& [index, data] : m_directoryData)
        textSize = alignUp(uint64_t(textSize) + data.size(), 4);
    uint32_t edataSize = 0;
    size_t namesStart = 0;
    if (haveExports) {
        // Counts 40 bytes for the directory, 4 per address, 6 per name for its pointer and
        // ordinal, and the module name with its zero. The export names start right behind that.
        namesStart = 40 + size_t(nFunctions) * 4 + named.size() * 6 + m_moduleName.size() + 1;
        size_t total = namesStart;
        for (const Export* e : named)
            total += e->name.size() + 1;
        edataSize = static_cast<uint32_t>(total);
    }

    // Resource tree: types in id order, names in the order first added,
    // languages in the order added.
    struct NameNode {
        std::string name;
        std::vector<size_t> resources; // indexes into m_resources
    };
    // The map keeps the type ids in ascending order, as the format expects for id entries.
    std::map<uint32_t, std::vector<NameNode>> tree;
    for (size_t i = 0; i < m_resources.size(); ++i) {
        auto& names = tree[m_resources[i].type];
        auto it =
            std::find_if(names.begin(), names.end(), [&](const NameNode& n) { return n.name == m_resources[i].name; });
        if (it == names.end()) {
            names.push_back({m_resources[i].name, {}});
            it = names.end() - 1;
        }
        it->resources.push_back(i);
    }
    uint32_t rsrcSize = 0;
    uint32_t rsrcDirs = 0, rsrcDataEntries = 0, rsrcStrings = 0, rsrcData = 0;
    if (!m_resources.empty()) {
        // A directory takes 16 bytes plus 8 per entry on each of the three levels. One type with
        // two names in one language each needs 24 + 32 + 48 = 104 bytes, so the data entries start
        // at offset 104 and the strings at 136.
        uint32_t dirs = 16 + 8 * uint32_t(tree.size());
        uint32_t strings = 0;
        for (const auto& [type, names] : tree) {
            dirs += 16 + 8 * uint32_t(names.size());
            for (const NameNode& n : names) {
                dirs += 16 + 8 * uint32_t(n.resources.size());
                strings += 2 + 2 * uint32_t(n.name.size());
            }
        }
        rsrcDirs = 0;
        rsrcDataEntries = dirs;
        rsrcStrings = rsrcDataEntries + 16 * uint32_t(m_resources.size());
        rsrcData = alignUp(rsrcStrings + strings, 4);
        uint32_t data = rsrcData;
        // This adds up in the order of addition, while the data is written in tree order. The
        // total agrees because the start and each item are rounded to 4.
        for (const Resource& r : m_resources)
            data = alignUp(data + r.data.size(), 4);
        rsrcSize = data;
    }

    // --- headers and section table ---
    struct Sec {
        const char* name;
        uint32_t size;
        uint32_t characteristics;
    };
    // The order matters: .text is index 0, .edata is index 1 when present, and .rsrc is the last
    // of the builder's own. The code below picks the sections by these positions.
    std::vector<Sec> secs{{".text", textSize, 0x60000020}};
    if (haveExports)
        secs.push_back({".edata", edataSize, 0x40000040});
    if (!m_resources.empty())
        secs.push_back({".rsrc", rsrcSize, 0x40000040});
    const size_t ownSections = secs.size();
    for (const ExtraSection& x : m_extraSections)
        secs.push_back({x.name.c_str(), static_cast<uint32_t>(x.data.size()), 0xC0000040});

    const uint16_t optSize = m_pe32Plus ? 240 : 224;
    L.peSignature = kPeOffset;
    L.fileHeader = kPeOffset + 4;
    L.optionalHeader = L.fileHeader + 20;
    L.dataDirectories = L.optionalHeader + (m_pe32Plus ? 112 : 96);
    L.sectionTable = L.optionalHeader + optSize;
    // In PE32 the section table starts at 376, so three sections end at 496 and the headers take
    // 0x200 bytes. A fourth section pushes them to 0x400 and moves the file data.
    const uint32_t sizeOfHeaders = alignUp(L.sectionTable + 40 * secs.size(), kFileAlignment);

    uint32_t rva = kSectionAlignment;
    uint32_t fileOff = sizeOfHeaders;
    for (size_t i = 0; i < secs.size(); ++i) {
        // An added section jumps to its fixed RVA, which may leave a gap in memory. File offsets
        // continue without that gap, so RVA and file offset differ by a different amount per
        // section.
        if (i >= ownSections) {
            const uint32_t fixed = m_extraSections[i - ownSections].rva;
            if (fixed < rva)
                throw std::invalid_argument("addSection: RVA overlaps the sections before it");
            rva = fixed;
        }
        PeLayout::Section s;
        s.name = secs[i].name;
        s.header = L.sectionTable + 40 * i;
        s.rva = rva;
        s.fileOffset = fileOff;
        s.size = secs[i].size;
        L.sections.push_back(s);
        rva = alignUp(uint64_t(rva) + secs[i].size, kSectionAlignment);
        fileOff = alignUp(uint64_t(fileOff) + secs[i].size, kFileAlignment);
    }
    const uint32_t sizeOfImage = rva;
    // Starting from zeros lets the code below skip fields that are zero, and it also provides the
    // terminators of the export and module names.
    bytes.assign(fileOff, 0);

    // DOS header
    w.u16(0, 0x5A4D);
    w.u32(0x3C, kPeOffset);
    // PE signature and file header
    w.u32(L.peSignature, 0x00004550);
    w.u16(L.fileHeader, m_pe32Plus ? 0x8664 : 0x014C);
    w.u16(L.fileHeader + 2, static_cast<uint16_t>(secs.size()));
    w.u16(L.fileHeader + 16, optSize);
    uint16_t characteristics = 0x0002 | 0x0100; // executable image, 32-bit machine
    if (m_pe32Plus)
        characteristics = 0x0002 | 0x0020; // executable image, large addresses
    if (m_dll)
        characteristics |= 0x2000;
    w.u16(L.fileHeader + 18, characteristics);
    // Optional header
    const size_t oh = L.optionalHeader;
    w.u16(oh, m_pe32Plus ? 0x20B : 0x10B);
    w.u32(oh + 4, textSize);
    w.u32(oh + 16, L.sections[0].rva); // entry point
    w.u32(oh + 20, L.sections[0].rva); // base of code
    // PE32+ has no base of data field; its 8-byte image base begins where PE32 keeps that field.
    if (m_pe32Plus) {
        w.u64(oh + 24, m_imageBase);
    } else {
        w.u32(oh + 24, haveExports ? L.sections[1].rva : L.sections[0].rva); // base of data
        w.u32(oh + 28, static_cast<uint32_t>(m_imageBase));
    }
    w.u32(oh + 32, kSectionAlignment);
    w.u32(oh + 36, kFileAlignment);
    w.u16(oh + 40, 4); // operating system version
    w.u16(oh + 48, 4); // subsystem version
    w.u32(oh + 56, sizeOfImage);
    w.u32(oh + 60, sizeOfHeaders);
    w.u16(oh + 68, 2);                // Windows GUI
    w.u32(L.dataDirectories - 4, 16); // NumberOfRvaAndSizes
    for (size_t i = 0; i < secs.size(); ++i) {
        const PeLayout::Section& s = L.sections[i];
        char name[8] = {};
        // Section names are cut to 8 bytes, and a name of exactly 8 has no terminator.
        std::memcpy(name, secs[i].name, std::min<size_t>(8, std::strlen(secs[i].name)));
        w.raw(s.header, name, 8);
        // The virtual size is the exact one, while the raw size is rounded up to the file
        // alignment.
        w.u32(s.header + SectionField::VirtualSize, s.size);
        w.u32(s.header + SectionField::VirtualAddress, s.rva);
        w.u32(s.header + SectionField::SizeOfRawData, alignUp(s.size, kFileAlignment));
        w.u32(s.header + SectionField::PointerToRawData, s.fileOffset);
        w.u32(s.header + 36, secs[i].characteristics);
    }

    // .text: one "ret" per address the builder hands out
    const PeLayout::Section& text = L.sections[0];
    std::memset(bytes.data() + text.fileOffset, 0xC3, codeSize);
    uint32_t blobAt = codeSize;
    for (const auto& [index, data] : m_directoryData) {
        if (index < 1 || index > 15 || index == 2)
            throw std::invalid_argument("directoryData: index " + std::to_string(index));
        L.directoryData[index] = text.fileOffset + blobAt;
        w.raw(text.fileOffset + blobAt, data.data(), data.size());
        w.u32(L.dataDirectories + size_t(index) * 8, text.rva + blobAt);
        w.u32(L.dataDirectories + size_t(index) * 8 + 4, static_cast<uint32_t>(data.size()));
        blobAt = alignUp(uint64_t(blobAt) + data.size(), 4);
    }

    // .edata
    if (haveExports) {
        const PeLayout::Section& ed = L.sections[1];
        const size_t d = ed.fileOffset;
        L.exportDirectory = d;
        L.exportDirectoryRva = ed.rva;
        L.addressTable = d + 40;
        L.namePointerTable = L.addressTable + size_t(nFunctions) * 4;
        L.ordinalTable = L.namePointerTable + named.size() * 4;
        const size_t moduleNameAt = L.ordinalTable + named.size() * 2;
        auto rvaOf = [&](size_t off) { return static_cast<uint32_t>(ed.rva + (off - d)); };

        w.u32(d + ExportDirField::Name, rvaOf(moduleNameAt));
        w.u32(d + ExportDirField::Base, base);
        w.u32(d + ExportDirField::NumberOfFunctions, nFunctions);
        w.u32(d + ExportDirField::NumberOfNames, static_cast<uint32_t>(named.size()));
        w.u32(d + ExportDirField::AddressOfFunctions, rvaOf(L.addressTable));
        w.u32(d + ExportDirField::AddressOfNames, rvaOf(L.namePointerTable));
        w.u32(d + ExportDirField::AddressOfNameOrdinals, rvaOf(L.ordinalTable));
        w.raw(moduleNameAt, m_moduleName.data(), m_moduleName.size());

        // Addresses are handed out in the order the exports were added, not by name or ordinal. An
        // export outside the table still uses up its code byte.
        uint32_t nextCode = text.rva;
        for (const Export& e : m_exports) {
            const uint32_t addr = e.address ? *e.address : nextCode++;
            if (e.ordinal >= base && e.ordinal - base < nFunctions)
                w.u32(L.addressTable + size_t(e.ordinal - base) * 4, addr);
        }
        size_t at = d + namesStart;
        for (size_t i = 0; i < named.size(); ++i) {
            const Export& e = *named[i];
            w.u32(L.namePointerTable + i * 4, rvaOf(at));
            // The table holds indexes into the address table, hence the base is subtracted. The
            // recorded names and offsets run parallel to this table, in its final order.
            w.u16(L.ordinalTable + i * 2, static_cast<uint16_t>(e.ordinal - base));
            w.raw(at, e.name.data(), e.name.size());
            L.names.push_back(e.name);
            L.nameOffsets.push_back(at);
            at += e.name.size() + 1;
        }
        w.u32(L.dataDirectories + 0 * 8, ed.rva);
        w.u32(L.dataDirectories + 0 * 8 + 4, edataSize);
    }

    // .rsrc
    if (!m_resources.empty()) {
        const PeLayout::Section& rs = L.sections[ownSections - 1];
        const size_t r = rs.fileOffset;
        L.resourceDirectory = r;
        L.resourceDirectoryRva = rs.rva;
        L.resources.resize(m_resources.size());
        // Four cursors move through the directories, data entries, strings and data, each starting
        // where the size pass put its area.
        uint32_t dirAt = rsrcDirs;
        uint32_t dataEntryAt = rsrcDataEntries;
        uint32_t stringAt = rsrcStrings;
        uint32_t dataAt = rsrcData;

        // Writes the two entry counts and returns the offset of the first entry. The caller then
        // reserves the entries by moving dirAt past them before it places child directories.
        auto directory = [&](uint32_t off, uint16_t namedCount, uint16_t idCount) {
            w.u16(r + off + 12, namedCount);
            w.u16(r + off + 14, idCount);
            return off + 16;
        };
        const uint32_t root = dirAt;
        uint32_t rootEntry = directory(root, 0, static_cast<uint16_t>(tree.size()));
        dirAt = rootEntry + 8 * uint32_t(tree.size());
        for (const auto& [type, names] : tree) {
            const uint32_t typeDir = dirAt;
            w.u32(r + rootEntry, type);
            // The high bit says that the offset leads to another directory. On the name entries
            // below it marks a string in place of an id, and a language entry leaves it clear
            // because it points to data.
            w.u32(r + rootEntry + 4, 0x80000000 | typeDir);
            uint32_t nameEntry = directory(typeDir, static_cast<uint16_t>(names.size()), 0);
            dirAt = nameEntry + 8 * uint32_t(names.size());
            for (const NameNode& n : names) {
                const uint32_t nameDir = dirAt;
                w.u32(r + nameEntry, 0x80000000 | stringAt);
                w.u32(r + nameEntry + 4, 0x80000000 | nameDir);
                w.u16(r + stringAt, static_cast<uint16_t>(n.name.size()));
                for (size_t k = 0; k < n.name.size(); ++k)
                    w.u16(r + stringAt + 2 + 2 * k, static_cast<unsigned char>(n.name[k]));
                stringAt += 2 + 2 * uint32_t(n.name.size());
                uint32_t langEntry = directory(nameDir, 0, static_cast<uint16_t>(n.resources.size()));
                dirAt = langEntry + 8 * uint32_t(n.resources.size());
                for (size_t idx : n.resources) {
                    const Resource& res = m_resources[idx];
                    w.u32(r + langEntry, res.language);
                    w.u32(r + langEntry + 4, dataEntryAt);
                    // This is an RVA, unlike the offsets in the directory entries, which count
                    // from the start of the resource section.
                    w.u32(r + dataEntryAt, rs.rva + dataAt);
                    w.u32(r + dataEntryAt + 4, static_cast<uint32_t>(res.data.size()));
                    w.raw(r + dataAt, res.data.data(), res.data.size());
                    // Indexed by the order of addResource calls and not by tree position, so a
                    // test finds its nth resource under the same number.
                    PeLayout::Resource& lr = L.resources[idx];
                    lr.type = type;
                    lr.name = n.name;
                    lr.typeEntry = r + rootEntry;
                    lr.nameEntry = r + nameEntry;
                    lr.langEntry = r + langEntry;
                    lr.dataEntry = r + dataEntryAt;
                    lr.data = r + dataAt;
                    langEntry += 8;
                    dataEntryAt += 16;
                    dataAt = alignUp(dataAt + res.data.size(), 4);
                }
                nameEntry += 8;
            }
            rootEntry += 8;
        }
        w.u32(L.dataDirectories + 2 * 8, rs.rva);
        w.u32(L.dataDirectories + 2 * 8 + 4, rsrcSize);
    }

    for (size_t i = 0; i < m_extraSections.size(); ++i) {
        const ExtraSection& x = m_extraSections[i];
        w.raw(L.sections[ownSections + i].fileOffset, x.data.data(), x.data.size());
    }
    for (const auto& [index, dirRva, dirSize] : m_directoryAt) {
        w.u32(L.dataDirectories + size_t(index) * 8, dirRva);
        w.u32(L.dataDirectories + size_t(index) * 8 + 4, dirSize);
    }
    return out;
}

// Generates a package of the requested size, with names built from counters so that the same
// options give the same file. Either the first unit loop runs or the second, depending on mangled,
// and the counters in the result are raised along with the exports they describe.
BigPackage makeBigPackage(const BigPackageOptions& options)
{
    BigPackage big;
    PeBuilder b;
    b.moduleName(options.packageName + ".dpl").imageBase(0x51F00000);
    uint32_t ordinal = 1;
    b.addExport("Initialize", ordinal++);
    b.addExport("Finalize", ordinal++);
    // Tails in the compiler's spelling of parameter lists, varied so that
    // names differ in length as they do in real packages.
    static const char* const tails[] = {
        "qqrv",
        "qqrp18Classes@TComponent",
        "qqrx17System@AnsiString",
        "qqri",
        "qqrp14System@TObject",
        "qqrx17System@AnsiStringt1",
        "qqrpv",
        "qqrxi",
    };
    char buf[160];
    std::vector<std::string> unitNames;
    for (uint32_t u = 0; u < options.units && options.mangled; ++u) {
        std::snprintf(buf, sizeof buf, "Vcl@Unit%03u", u);
        const std::string unit = buf;
        std::snprintf(buf, sizeof buf, "Vcl.Unit%03u", u);
        unitNames.push_back(buf);
        for (uint32_t c = 0; c < options.classesPerUnit; ++c) {
            std::snprintf(buf, sizeof buf, "TClass%03u_%02u", u, c);
            const std::string qualified = unit + "@" + buf;
            b.addExport("@" + qualified + "@", ordinal++);
            // The number is the length of the qualified name, so Vcl@Unit000@TClass000_00 is
            // exported as @$xp$24Vcl@Unit000@TClass000_00. A mangled class thus has two exports
            // besides its members, where the other spelling has one.
            b.addExport("@$xp$" + std::to_string(qualified.size()) + qualified, ordinal++);
            ++big.classes;
            for (uint32_t m = 0; m < options.membersPerClass; ++m) {
                std::snprintf(buf, sizeof buf, "@%s@Member%02u$%s", qualified.c_str(), m,
                              tails[(u + c + m) % std::size(tails)]);
                b.addExport(buf, ordinal++);
                ++big.members;
            }
        }
        for (uint32_t r = 0; r < options.routinesPerUnit; ++r) {
            std::snprintf(buf, sizeof buf, "@%s@Routine%02u$%s", unit.c_str(), r, tails[(u + r) % std::size(tails)]);
            b.addExport(buf, ordinal++);
            ++big.routines;
        }
    }
    for (uint32_t u = 0; u < options.units && !options.mangled; ++u) {
        std::snprintf(buf, sizeof buf, "Unit%03u", u);
        const std::string unit = buf;
        unitNames.push_back(unit);
        for (uint32_t c = 0; c < options.classesPerUnit; ++c) {
            std::snprintf(buf, sizeof buf, "TClass%03u_%02u", u, c);
            const std::string cls = buf;
            b.addExport(unit + ".." + cls, ordinal++);
            ++big.classes;
            for (uint32_t m = 0; m < options.membersPerClass; ++m) {
                std::snprintf(buf, sizeof buf, "%s.%s.Member%02u@%s", unit.c_str(), cls.c_str(), m,
                              tails[(u + c + m) % std::size(tails)]);
                b.addExport(buf, ordinal++);
                ++big.members;
            }
        }
        for (uint32_t r = 0; r < options.routinesPerUnit; ++r) {
            std::snprintf(buf, sizeof buf, "%s.Routine%02u@%s", unit.c_str(), r, tails[(u + r) % std::size(tails)]);
            b.addExport(buf, ordinal++);
            ++big.routines;
        }
    }
    // Ordinals start at 1 and rise by one per export, so this count includes Initialize and
    // Finalize.
    big.namedExports = ordinal - 1;

    PackageTable info;
    info.flags = options.flags;
    info.required = options.mangled ? std::vector<std::string>{"rtl160", "vcl160"}
                                    : std::vector<std::string>{"vcl30", "vclx30", "vcldb30"};
    std::vector<PackageUnit> units;
    units.push_back({options.packageName, 0x01});
    units.push_back({"SysInit", 0x00});
    // Takes the generated units first and then invents names up to the requested count. With three
    // units and a count of 6, the list is the package, SysInit, the three units and Extra0003.
    for (uint32_t i = 0; units.size() < options.containedUnits; ++i) {
        if (i < unitNames.size()) {
            units.push_back({unitNames[i], static_cast<uint8_t>(i % 3 == 0 ? 0x04 : 0x00)});
        } else {
            std::snprintf(buf, sizeof buf, "Extra%04u", i);
            units.push_back({buf, static_cast<uint8_t>(i % 5 == 0 ? 0x10 : 0x00)});
        }
    }
    // Matters for a count of 0 or 1, where the two fixed entries are already too many.
    units.resize(std::min<size_t>(units.size(), options.containedUnits));
    info.contains = std::move(units);
    big.containedUnits = static_cast<uint32_t>(info.contains.size());
    b.packageInfo(info).description(options.description);
    big.file = b.build();
    return big;
}

} // namespace quillon::test
