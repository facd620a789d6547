/*
 * Turns the raw bytes of a PE image into headers, sections, exports, imports and resources.
 * parseHeaders checks the headers in file order and fills the section and directory lists; parse
 * does the same over memory and keeps the bytes too. Later lookups take an RVA and have
 * rvaFileRange translate it into a file range. The export and import readers need the bytes that
 * parse keeps, while the resource walk can read from a separate source. Names and tables are
 * handed out as views, so the file bytes must outlive them.
 */
#include "platform/PeImage.h"

#include "util/AsciiText.h"

#include <algorithm>
#include <cstring>

namespace quillon {

namespace {

std::string hex(uint64_t v)
{
    return "0x" + hexText(v);
}

constexpr uint32_t kMaxSections = 96; // the loader's own limit
constexpr uint32_t kMaxDirectories = 16;
// More imports than any module has; a directory whose tables share their
// entries could otherwise promise far more imports than its bytes.
constexpr uint64_t kMaxImports = uint64_t(1) << 20;

constexpr const char* kTruncatedOptionalHeader = "The file is not a Win32 image (truncated optional header)";
constexpr const char* kDamagedResources = "The resource directory is damaged";

// The start of a message about one imported module's table.
std::string importTableOf(std::string_view module)
{
    return "The import table of " + oneLineName(module);
}

} // namespace

Result<PeImage> PeImage::parse(ByteView file)
{
    auto img = parseHeaders(MemorySource(file));
    if (img)
        img->m_file = file;
    return img;
}

// The first check that fails ends the parse with a Failure. Directory RVAs are stored as they
// stand; the method that uses one checks it.
Result<PeImage> PeImage::parseHeaders(const ByteSource& file)
{
    const auto dos = file.bytes(0, 64);
    if (!dos)
        return Failure(ErrorKind::Malformed, "The file is not a Win32 image (too small for an MZ header)");
    if (dos->readAt<uint16_t>(0) != 0x5A4D)
        return Failure(ErrorKind::Malformed, "The file is not a Win32 image (no MZ signature)");
    const uint32_t peOff = dos->readAt<uint32_t>(0x3C);
    const auto sig = file.bytes(peOff, 4);
    if (!sig || sig->readAt<uint32_t>(0) != 0x00004550)
        return Failure(ErrorKind::Malformed, "The file is not a Win32 image (no PE signature)");

    // Widened before adding: with peOff at 0xFFFFFFFF, a 32-bit sum would wrap to 3, back inside
    // the DOS header.
    const uint64_t fh = uint64_t(peOff) + 4;
    const auto header = file.bytes(fh, 20);
    if (!header)
        return Failure(ErrorKind::Malformed, "The file is not a Win32 image (truncated file header)");
    PeImage img;
    img.m_fileSize = file.size();
    img.m_machine = header->readAt<uint16_t>(0);
    const uint16_t nSections = header->readAt<uint16_t>(2);
    img.m_timeDateStamp = header->readAt<uint32_t>(4);
    const uint16_t optSize = header->readAt<uint16_t>(16);
    img.m_characteristics = header->readAt<uint16_t>(18);

    const uint64_t oh = fh + 20;
    const auto magic = file.bytes(oh, 2);
    if (!magic)
        return Failure(ErrorKind::Malformed, kTruncatedOptionalHeader);
    uint64_t dirOff = 0;
    uint32_t nDirsField = 0;
    if (magic->readAt<uint16_t>(0) == 0x10B) {
        const auto opt = optSize < 96 ? std::nullopt : file.bytes(oh, 96);
        if (!opt)
            return Failure(ErrorKind::Malformed, kTruncatedOptionalHeader);
        img.m_imageBase = opt->readAt<uint32_t>(28);
        img.m_sizeOfHeaders = opt->readAt<uint32_t>(60);
        nDirsField = opt->readAt<uint32_t>(92);
        dirOff = oh + 96;
    } else if (magic->readAt<uint16_t>(0) == 0x20B) {
        img.m_pe32Plus = true;
        // PE32+ has no BaseOfData, so the image base moves from 28 to 24 and grows to 8 bytes;
        // four stack and heap sizes also double, which moves the directory table from 96 to 112.
        // SizeOfHeaders stays at 60 in both.
        const auto opt = optSize < 112 ? std::nullopt : file.bytes(oh, 112);
        if (!opt)
            return Failure(ErrorKind::Malformed, kTruncatedOptionalHeader);
        img.m_imageBase = opt->readAt<uint64_t>(24);
        img.m_sizeOfHeaders = opt->readAt<uint32_t>(60);
        nDirsField = opt->readAt<uint32_t>(108);
        dirOff = oh + 112;
    } else {
        return Failure(ErrorKind::Malformed, "The file is not a Win32 image (unknown optional header magic " +
                                                 hex(magic->readAt<uint16_t>(0)) + ")");
    }
    // Only the directories that fit in the stated optional header count, and
    // of those only the ones the file holds.
    const uint64_t dirRoom = (oh + optSize > dirOff) ? (oh + optSize - dirOff) / 8 : 0;
    const uint64_t inFile = dirOff <= file.size() ? (file.size() - dirOff) / 8 : 0;
    // The smallest of the four limits wins. A PE32 header with optSize 224 has room for (224 - 96)
    // / 8 = 16 entries; with optSize 120 it has room for 3, even if the count field says 16.
    const uint32_t nDirs = static_cast<uint32_t>(std::min<uint64_t>({nDirsField, kMaxDirectories, dirRoom, inFile}));
    if (nDirs > 0) {
        const auto dirs = file.bytes(dirOff, uint64_t(nDirs) * 8);
        for (uint32_t i = 0; dirs && i < nDirs; ++i)
            img.m_dirs.push_back(
                {dirs->readAt<uint32_t>(uint64_t(i) * 8), dirs->readAt<uint32_t>(uint64_t(i) * 8 + 4)});
    }

    if (nSections > kMaxSections)
        return Failure(ErrorKind::Malformed,
                       "The file is not a Win32 image (" + std::to_string(nSections) + " sections)");
    // The section table follows the stated size of the optional header, not the last directory
    // read, so a header with padding or extra directories still leads to the right place.
    const uint64_t st = oh + optSize;
    const auto table = file.bytes(st, uint64_t(nSections) * 40);
    if (!table)
        return Failure(ErrorKind::Malformed, "The file is not a Win32 image (section table past the end of the file)");
    for (uint32_t i = 0; i < nSections; ++i) {
        const uint64_t at = uint64_t(i) * 40;
        PeSection s;
        // The stored name may fill all 8 bytes without a NUL; the ninth byte of name is zero from
        // its initializer and ends it.
        std::memcpy(s.name, table->data() + at, 8);
        s.virtualSize = table->readAt<uint32_t>(at + 8);
        s.virtualAddress = table->readAt<uint32_t>(at + 12);
        s.rawSize = table->readAt<uint32_t>(at + 16);
        s.rawPointer = table->readAt<uint32_t>(at + 20);
        // The loader refuses an image whose section data the file does not
        // hold in full; so do we, rather than show half a module.
        if (s.rawSize != 0 && !file.has(s.rawPointer, s.rawSize))
            return Failure(ErrorKind::Malformed, "The file is not a Win32 image (the data of section " +
                                                     std::to_string(i + 1) + " lies past the end of the file)");
        img.m_sections.push_back(s);
    }
    return img;
}

// An index outside the stored entries gives {0, 0}, the same as an entry left blank, so callers
// need only test rva for 0 to learn that a directory is absent.
PeDataDirectory PeImage::dataDirectory(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_dirs.size())
        return {};
    return m_dirs[static_cast<size_t>(index)];
}

// The first section whose span holds the RVA decides, and the headers are tried only when no
// section does. For a section at RVA 0x1000 with virtual size 0x500, raw size 0x200 and raw
// pointer 0x400, RVA 0x1100 has delta 0x100 and gives offset 0x500 with 0x100 bytes left; RVA
// 0x1300 lies in the section but past its file data and gives nullopt.
std::optional<PeImage::FileRange> PeImage::rvaFileRange(uint32_t rva) const
{
    for (const PeSection& s : m_sections) {
        // A virtual size of 0 falls back to the raw size; otherwise such a section would hold no
        // RVA at all.
        const uint32_t span = s.virtualSize ? s.virtualSize : s.rawSize;
        // Comparing the distance from the start avoids virtualAddress + span, which can pass 32
        // bits and wrap. The first test must come first, or the subtraction itself would wrap.
        if (rva < s.virtualAddress || rva - s.virtualAddress >= span)
            continue;
        const uint64_t delta = rva - s.virtualAddress;
        // Only the part of the section that the file holds can be read.
        const uint64_t backed = std::min<uint64_t>(span, s.rawSize);
        // Memory past the raw data is zero-filled by the loader and has no file offset, so the
        // search ends here instead of trying later sections.
        if (delta >= backed)
            return std::nullopt;
        const uint64_t off = uint64_t(s.rawPointer) + delta;
        if (off >= m_fileSize)
            return std::nullopt;
        return FileRange{off, std::min<uint64_t>(backed - delta, m_fileSize - off)};
    }
    // The headers are mapped at RVA 0 up to SizeOfHeaders.
    if (rva < m_sizeOfHeaders && rva < m_fileSize)
        return FileRange{rva, std::min<uint64_t>(m_sizeOfHeaders, m_fileSize) - rva};
    return std::nullopt;
}

std::optional<ByteView> PeImage::rvaView(uint32_t rva) const
{
    const auto r = rvaFileRange(rva);
    if (!r)
        return std::nullopt;
    return m_file.sub(r->offset, r->size);
}

std::optional<ByteView> PeImage::rvaRange(uint32_t rva, uint64_t len) const
{
    const auto v = rvaView(rva);
    if (!v)
        return std::nullopt;
    return v->sub(0, len);
}

std::optional<std::string_view> PeImage::directoryCString(int index) const
{
    const PeDataDirectory d = dataDirectory(index);
    if (d.rva == 0 || d.size == 0)
        return std::nullopt;
    const auto v = rvaView(d.rva);
    if (!v)
        return std::nullopt;
    const auto s = v->cstr(0, d.size);
    if (!s || !s->terminated)
        return std::nullopt;
    return s->text;
}

Result<PeExportDirectory> PeImage::exportDirectory() const
{
    const PeDataDirectory d = dataDirectory(DirExport);
    if (d.rva == 0)
        return Failure(ErrorKind::NotFound, "The module has no export directory");
    const auto dir = rvaRange(d.rva, 40);
    if (!dir)
        return Failure(ErrorKind::Malformed, "RVA " + hex(d.rva) + " for the export directory lies outside the file")
            .atOffset(d.rva);
    PeExportDirectory e;
    e.base = dir->readAt<uint32_t>(16);
    e.declaredNumberOfFunctions = dir->readAt<uint32_t>(20);
    e.declaredNumberOfNames = dir->readAt<uint32_t>(24);
    e.addressOfFunctions = dir->readAt<uint32_t>(28);
    e.addressOfNames = dir->readAt<uint32_t>(32);
    e.addressOfNameOrdinals = dir->readAt<uint32_t>(36);

    // Clamps one table to the whole entries that the file holds from its RVA on. With count 100,
    // width 4 and 42 bytes left, readable becomes 42 / 4 = 10 and the view covers 40 bytes. An
    // unbacked RVA gives an empty table, not a Failure, so one bad table leaves the others usable.
    auto table = [this](uint32_t rva, uint32_t count, uint32_t width, uint32_t& readable) {
        readable = 0;
        if (count == 0)
            return ByteView();
        const auto v = rvaView(rva);
        if (!v)
            return ByteView();
        readable = static_cast<uint32_t>(std::min<uint64_t>(count, v->size() / width));
        return *v->sub(0, uint64_t(readable) * width);
    };
    uint32_t nNames = 0, nOrds = 0;
    e.functions = table(e.addressOfFunctions, e.declaredNumberOfFunctions, 4, e.numberOfFunctions);
    e.names = table(e.addressOfNames, e.declaredNumberOfNames, 4, nNames);
    e.ordinals = table(e.addressOfNameOrdinals, e.declaredNumberOfNames, 2, nOrds);
    // Name i is resolved through ordinal i, so an entry counts only when both tables hold it: 50
    // readable names with 48 readable ordinals give 48. The names view may then be longer than
    // this count, so loops must stop at numberOfNames.
    e.numberOfNames = std::min(nNames, nOrds);
    return e;
}

// Descriptors and thunks are both read up to a zero entry, not by a stated length, so the bounds
// checks and kMaxImports are what end the loops on damaged input. One bad entry fails the whole
// call and drops the modules gathered so far.
Result<std::vector<PeImportedModule>> PeImage::importDirectory() const
{
    // Import directory: 20-byte descriptors (lookup table RVA, time stamp,
    // forwarder chain, module name RVA, address table RVA) up to one whose
    // name and address table are both 0. Each table holds pointer-sized
    // thunks up to a zero one: with the top bit set, an ordinal in the low
    // 16 bits; else the RVA of a u16 hint and a NUL-terminated name. Slot i
    // of the address table is what the loader fills for import i.
    std::vector<PeImportedModule> modules;
    const PeDataDirectory d = dataDirectory(DirImport);
    if (d.rva == 0)
        return modules;
    const auto table = rvaView(d.rva);
    if (!table)
        return Failure(ErrorKind::Malformed, "RVA " + hex(d.rva) + " for the import directory lies outside the file")
            .atOffset(d.rva);
    const uint32_t width = m_pe32Plus ? 8 : 4;
    const uint64_t ordinalFlag = m_pe32Plus ? (uint64_t(1) << 63) : (uint64_t(1) << 31);
    uint64_t total = 0;
    for (uint64_t at = 0;; at += 20) {
        const auto desc = table->sub(at, 20);
        const uint32_t descRva = static_cast<uint32_t>(d.rva + at);
        if (!desc)
            return Failure(ErrorKind::Malformed, "The import directory has no terminating entry").atOffset(descRva);
        const uint32_t lookup = desc->readAt<uint32_t>(0);
        const uint32_t nameRva = desc->readAt<uint32_t>(12);
        const uint32_t addressTable = desc->readAt<uint32_t>(16);
        if (nameRva == 0 && addressTable == 0)
            break;
        PeImportedModule module;
        const auto nameView = rvaView(nameRva);
        const auto name = nameView ? nameView->cstr(0) : std::nullopt;
        if (!name || !name->terminated)
            return Failure(ErrorKind::Malformed, "The name of imported module " + std::to_string(modules.size() + 1) +
                                                     " lies outside the file")
                .atOffset(nameRva);
        module.name = name->text;
        // The lookup table is preferred because it keeps the names in a bound image, where the
        // address table may already hold addresses.
        const uint32_t thunksRva = lookup != 0 ? lookup : addressTable;
        const auto thunks = rvaView(thunksRva);
        if (!thunks)
            return Failure(ErrorKind::Malformed, importTableOf(module.name) + " lies outside the file")
                .atOffset(thunksRva);
        for (uint64_t i = 0;; ++i) {
            const uint64_t off = i * width;
            if (!thunks->has(off, width))
                return Failure(ErrorKind::Malformed, importTableOf(module.name) + " has no terminating entry")
                    .atOffset(thunksRva);
            const uint64_t thunk = m_pe32Plus ? thunks->readAt<uint64_t>(off) : uint64_t(thunks->readAt<uint32_t>(off));
            if (thunk == 0)
                break;
            if (++total > kMaxImports)
                return Failure(ErrorKind::Malformed, "The import directory lists too many imports").atOffset(d.rva);
            // The slot follows the thunk's index even when names come from the lookup table:
            // import 3 of an address table at 0x2000 has slot 0x200C in PE32 and 0x2018 in PE32+.
            // The 64-bit sum lets the next test catch a slot that the cast to 32 bits would wrap.
            const uint64_t slot = uint64_t(addressTable) + off;
            if (slot > UINT32_MAX - width || !rvaRange(static_cast<uint32_t>(slot), width))
                return Failure(ErrorKind::Malformed,
                               "The import address table of " + oneLineName(module.name) + " lies outside the file")
                    .atOffset(addressTable);
            PeImport import;
            import.slotRva = static_cast<uint32_t>(slot);
            // The flag is the top bit of the thunk's own width, so 0x80000005 is ordinal 5 in a
            // PE32 image but not in a PE32+ one.
            if (thunk & ordinalFlag) {
                import.ordinal = static_cast<uint16_t>(thunk & 0xFFFF);
            } else {
                const uint32_t hintRva = static_cast<uint32_t>(thunk & 0x7FFFFFFF);
                const auto hintView = rvaView(hintRva);
                // Starting at 2 skips the hint. A terminated string there also proves that the two
                // bytes before it exist, so the hint can be read afterwards without a test of its
                // own.
                const auto importName = hintView ? hintView->cstr(2) : std::nullopt;
                if (!importName || !importName->terminated)
                    return Failure(ErrorKind::Malformed,
                                   "An import name of " + oneLineName(module.name) + " lies outside the file")
                        .atOffset(hintRva);
                import.hint = hintView->readAt<uint16_t>(0);
                import.name = importName->text;
            }
            module.imports.push_back(import);
        }
        modules.push_back(std::move(module));
    }
    return modules;
}

namespace {

// A counted UTF-16LE resource name (units read from its bytes, which may lie
// at any alignment) against an ASCII name, ignoring ASCII letter case.
bool sameAsciiIgnoringCase(ByteView units, std::string_view b)
{
    if (units.size() != uint64_t(b.size()) * 2)
        return false;
    for (size_t i = 0; i < b.size(); ++i)
        if (asciiUpper(uint32_t(units.readAt<uint16_t>(uint64_t(i) * 2))) !=
            asciiUpper(uint32_t(static_cast<unsigned char>(b[i]))))
            return false;
    return true;
}

} // namespace

Result<ByteView> PeImage::findResource(uint32_t typeId, std::string_view name) const
{
    return findResource(MemorySource(m_file), typeId, name, UINT64_MAX);
}

// Serves an image from parseHeaders, which has no bytes of its own. The section table and
// directory come from the image, the tree and data from file, so both must describe the same file.
Result<ByteView> PeImage::findResource(const ByteSource& file, uint32_t typeId, std::string_view name,
                                       uint64_t maxBytes) const
{
    return findResourceNamed(file, typeId, name, maxBytes);
}

Result<ByteView> PeImage::findFirstResource(uint32_t typeId) const
{
    return findResourceNamed(MemorySource(m_file), typeId, std::nullopt, UINT64_MAX);
}

// Goes down one directory at a time: level holds the current entries, and the chosen child's
// offset is copied out before the next read replaces them. A type or name without a match gives
// NotFound.
Result<ByteView> PeImage::findResourceNamed(const ByteSource& file, uint32_t typeId,
                                            std::optional<std::string_view> name, uint64_t maxBytes) const
{
    // Resource directory: a three-level tree (type, name, language). Each
    // directory is a 16-byte header with the counts of named and id entries
    // at 12 and 14, then 8-byte entries: name or id (high bit: offset of a
    // counted UTF-16 name), then offset of the child (high bit: another
    // directory, else a 16-byte data entry: RVA, size). Offsets are relative
    // to the start of the resource section. Only three levels are walked, so
    // a directory that points back at itself cannot loop.
    const PeDataDirectory d = dataDirectory(DirResource);
    if (d.rva == 0)
        return Failure(ErrorKind::NotFound, "The module has no resources");
    const auto rsrcRange = rvaFileRange(d.rva);
    if (!rsrcRange)
        return Failure(ErrorKind::Malformed, "RVA " + hex(d.rva) + " for the resource directory lies outside the file")
            .atOffset(d.rva);
    // Bytes at off (relative to the resource directory) inside its range.
    auto rsrc = [&](uint64_t off, uint64_t len) -> std::optional<ByteView> {
        // Testing len first keeps size - len from wrapping. With a range of 100 bytes and len 16,
        // the last accepted off is 84.
        if (len > rsrcRange->size || off > rsrcRange->size - len)
            return std::nullopt;
        return file.bytes(rsrcRange->offset + off, len);
    };

    struct Entry {
        uint32_t id;
        uint32_t child;
    };
    auto entries = [&](uint32_t off, std::vector<Entry>& out) -> bool {
        out.clear();
        const auto hdr = rsrc(off, 16);
        if (!hdr)
            return false;
        // Two 16-bit counts add up to at most 131070, so neither the sum nor the byte length can
        // overflow.
        const uint32_t n = uint32_t(hdr->readAt<uint16_t>(12)) + hdr->readAt<uint16_t>(14);
        const auto list = rsrc(uint64_t(off) + 16, uint64_t(n) * 8);
        if (!list)
            return false;
        out.reserve(n);
        for (uint32_t i = 0; i < n; ++i)
            out.push_back({list->readAt<uint32_t>(uint64_t(i) * 8), list->readAt<uint32_t>(uint64_t(i) * 8 + 4)});
        return true;
    };
    auto entryName = [&](uint32_t id) -> std::optional<ByteView> {
        const uint32_t off = id & 0x7FFFFFFF;
        const auto len = rsrc(off, 2);
        if (!len)
            return std::nullopt;
        return rsrc(uint64_t(off) + 2, uint64_t(len->readAt<uint16_t>(0)) * 2);
    };

    std::vector<Entry> level;
    if (!entries(0, level))
        return Failure(ErrorKind::Malformed, kDamagedResources);
    std::optional<uint32_t> typeDir;
    for (const Entry& e : level)
        if (!(e.id & 0x80000000) && e.id == typeId && (e.child & 0x80000000)) {
            typeDir = e.child & 0x7FFFFFFF;
            break;
        }
    if (!typeDir)
        return Failure(ErrorKind::NotFound, "No resource of type " + std::to_string(typeId));
    if (!entries(*typeDir, level))
        return Failure(ErrorKind::Malformed, kDamagedResources);
    std::optional<uint32_t> nameDir;
    for (const Entry& e : level) {
        if (!(e.child & 0x80000000))
            continue;
        if (!name) {
            nameDir = e.child & 0x7FFFFFFF;
            break;
        }
        // Numbered entries have no text to compare; entryName would take the number for an offset.
        if (!(e.id & 0x80000000))
            continue;
        // An entry whose name cannot be read is skipped, so one damaged name does not hide the
        // others.
        if (const auto n = entryName(e.id); n && sameAsciiIgnoringCase(*n, *name)) {
            nameDir = e.child & 0x7FFFFFFF;
            break;
        }
    }
    const std::string what = name ? std::string(*name) : "of type " + std::to_string(typeId);
    if (!nameDir)
        return Failure(ErrorKind::NotFound, "No resource " + (name ? "named " + what : what));
    if (!entries(*nameDir, level) || level.empty())
        return Failure(ErrorKind::NotFound, "The resource " + what + " has no language entry");
    const Entry& lang = level.front();
    if (lang.child & 0x80000000)
        return Failure(ErrorKind::Malformed, kDamagedResources);
    const auto data = rsrc(lang.child, 16);
    if (!data)
        return Failure(ErrorKind::Malformed, kDamagedResources);
    // Unlike the offsets in the tree, this is an RVA of the image, so it goes through rvaFileRange
    // and may lie outside the resource section.
    const uint32_t dataRva = data->readAt<uint32_t>(0);
    const uint32_t dataSize = data->readAt<uint32_t>(4);
    // An empty resource succeeds before its RVA is looked at, so that RVA need not lead anywhere.
    if (dataSize == 0)
        return ByteView();
    // The full dataSize must fit, and maxBytes then only shortens the read: 5000 bytes with
    // maxBytes 4096 give 4096 when the range holds 6000, but fail when it holds 4500.
    const auto range = rvaFileRange(dataRva);
    const auto bytes = range && dataSize <= range->size
                           ? file.bytes(range->offset, std::min<uint64_t>(dataSize, maxBytes))
                           : std::nullopt;
    if (!bytes)
        return Failure(ErrorKind::Malformed, "The data of resource " + what + " lies outside the file");
    return *bytes;
}

} // namespace quillon
