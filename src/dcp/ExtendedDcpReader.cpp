#include "dcp/ExtendedDcpReader.h"

#include "dcp/DcpChecks.h"
#include "util/Codepage.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace quillon::dcp_detail {

namespace {

// The fixed part of a unit table entry: up to Delphi 2010, and from XE on.
constexpr uint64_t ShortRecord = 48;
constexpr uint64_t LongRecord = 60;
// Each entry holds at least its record and the zero bytes of two names.
constexpr uint64_t ShortestEntry = ShortRecord + 2;

// Tags of the package module's uses list.
constexpr uint8_t UsesTag = 0x65;
constexpr uint8_t WeakUsesTag = 0x64;
constexpr uint8_t EntryEndTag = 0x63;
constexpr uint8_t NameU32Tag = 0x66;
constexpr uint8_t OtherNameU32Tag = 0x67;
constexpr uint8_t NamePackedU32Tag = 0x6E;
constexpr uint8_t U32Tag = 0x9F;
// Where the uses list starts: its entry for System.
constexpr std::string_view UsesListStart("\x65\x06System", 8);
// Bytes looked through at a time while the start is searched.
constexpr uint64_t SearchWindow = uint64_t{64} * 1024;

// A little-endian u32 at off, when the bytes hold it.
std::optional<uint32_t> u32At(ByteStream& stream, uint64_t off)
{
    stream.seek(static_cast<int64_t>(off));
    if (!stream.load(4))
        return std::nullopt;
    const std::string_view b = stream.rest();
    if (b.size() < 4)
        return std::nullopt;
    uint32_t v = 0;
    std::memcpy(&v, b.data(), 4);
    return v;
}

// The zero-terminated name at off when its zero byte lies before limit;
// the view lasts until the stream moves.
std::optional<std::string_view> nameAt(ByteStream& stream, uint64_t off, uint64_t limit)
{
    stream.seek(static_cast<int64_t>(off));
    stream.loadToZero();
    const std::string_view rest = stream.rest();
    const size_t zero = rest.find('\0');
    if (zero == std::string_view::npos || off + zero >= limit)
        return std::nullopt;
    return rest.substr(0, zero);
}

// A unit table entry while the table is walked.
struct Entry {
    uint64_t at = 0;     // where its record starts
    uint32_t target = 0; // the record's +0: its compiled unit
    uint16_t flags = 0;
    std::string_view name;   // valid until the stream moves
    std::string_view second; // the same
};

// Walks count entries of fixedSize bytes each from tableOffset, calling
// visit for each; false when an entry does not lie inside the table.
template <class Visit>
bool walkTable(ByteStream& stream, uint64_t tableOffset, uint64_t tableEnd, uint32_t count, uint64_t fixedSize,
               uint64_t& end, Visit&& visit)
{
    uint64_t at = tableOffset;
    for (uint32_t i = 0; i < count; ++i) {
        if (!fits(at, fixedSize, tableEnd))
            return false;
        Entry e;
        e.at = at;
        const auto target = u32At(stream, at);
        const auto flags = u32At(stream, at + fixedSize - 4);
        if (!target || !flags)
            return false;
        e.target = *target;
        e.flags = static_cast<uint16_t>(*flags & 0xFFFF);
        const auto name = nameAt(stream, at + fixedSize, tableEnd);
        if (!name)
            return false;
        const uint64_t secondAt = at + fixedSize + name->size() + 1;
        // The name is kept over the second read: copied when it has to be.
        std::string nameCopy(*name);
        const auto second = nameAt(stream, secondAt, tableEnd);
        if (!second)
            return false;
        e.name = nameCopy;
        e.second = *second;
        at = secondAt + second->size() + 1;
        if (!visit(e))
            return false;
    }
    end = at;
    return true;
}

// A unit name folded for comparison ignoring case.
std::string folded(std::string_view name, bool utf8)
{
    return caseFoldedName(name, utf8);
}

bool sameAscii(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

// Reads the uses list's fields in order, never past end.
class UsesCursor {
public:
    UsesCursor(ByteStream& stream, uint64_t at, uint64_t end) : m_stream(stream), m_at(at), m_end(end) {}

    uint64_t position() const { return m_at; }

    std::optional<uint8_t> byte()
    {
        uint8_t b = 0;
        if (!take(&b, 1))
            return std::nullopt;
        return b;
    }

    std::optional<uint32_t> u32()
    {
        uint32_t v = 0;
        if (!take(&v, 4))
            return std::nullopt;
        return v;
    }

    // A name of one length byte and its bytes, into name.
    bool counted(std::string& name)
    {
        const auto n = byte();
        if (!n)
            return false;
        name.resize(*n);
        return take(name.data(), *n);
    }

    // A packed unsigned integer.
    std::optional<uint32_t> packed()
    {
        const auto first = byte();
        if (!first)
            return std::nullopt;
        const uint8_t b = *first;
        if ((b & 1) == 0)
            return b >> 1;
        if ((b & 0xF) == 0xF)
            return u32();
        const int length = (b & 3) == 1 ? 2 : (b & 7) == 3 ? 3 : 4;
        uint8_t more[3] = {};
        if (!take(more, static_cast<size_t>(length - 1)))
            return std::nullopt;
        uint32_t v = b;
        for (int i = 0; i < length - 1; ++i)
            v |= uint32_t{more[i]} << (8 * (i + 1));
        return v >> (length == 2 ? 2 : length == 3 ? 3 : 4);
    }

private:
    bool take(void* into, size_t n)
    {
        if (!fits(m_at, n, m_end))
            return false;
        m_stream.seek(static_cast<int64_t>(m_at));
        if (n == 0)
            return true;
        if (!m_stream.load(n) || m_stream.rest().size() < n)
            return false;
        std::memcpy(into, m_stream.rest().data(), n);
        m_at += n;
        return true;
    }

    ByteStream& m_stream;
    uint64_t m_at;
    uint64_t m_end;
};

// Where the uses list starts inside [from, to), if it does.
std::optional<uint64_t> findUsesList(ByteStream& stream, uint64_t from, uint64_t to)
{
    for (uint64_t at = from; at < to; at += SearchWindow) {
        const uint64_t length = std::min<uint64_t>(SearchWindow + UsesListStart.size() - 1, to - at);
        stream.seek(static_cast<int64_t>(at));
        stream.load(length);
        const std::string_view window = stream.rest().substr(0, length);
        if (const size_t found = window.find(UsesListStart); found != std::string_view::npos)
            return at + found;
        if (window.size() < length || at + length >= to)
            break;
    }
    return std::nullopt;
}

} // namespace

// The header of "PKX1", which holds the compiler's unit magic after the
// signature and the header of "PKX0" after that: the signature and the
// fields after the magic make the header.
Status readShiftedHeader(ByteStream& stream, DcpHeader& header)
{
    constexpr size_t size = DcpHeaderSize + Pkx1MagicSize;
    stream.seek(0);
    stream.load(size);
    const std::string_view head = stream.rest().substr(0, size);
    if (head.size() < size)
        return refused("the file ends inside the header, after " + decimal(head.size()) + " bytes");
    std::memcpy(header.data(), head.data(), 4);
    std::memcpy(header.data() + 4, head.data() + 4 + Pkx1MagicSize, DcpHeaderSize - 4);
    return {};
}

Status readExtendedForm(ByteStream& stream, DcpContents& out)
{
    const uint64_t shift = out.signature == "PKX1" ? Pkx1MagicSize : 0;
    if (Status header = shift ? readShiftedHeader(stream, out.header) : readDcpHeader(stream, out.header); !header)
        return header;
    const uint64_t namesAt = DcpHeaderSize + shift;
    const auto field = [&out](size_t off) { return headerField(out.header, off); };
    const uint32_t requiredCount = field(DcpRequiredCountAt);
    const uint32_t entryCount = field(DcpUnitCountAt);
    const uint32_t tableLength = field(DcpAreaLengthAt);
    const uint32_t tableOffset = field(DcpAreaOffsetAt);
    const uint32_t libraryNameLength = field(DcpLibraryNameLengthAt);
    const auto fileSize = static_cast<uint64_t>(stream.size());
    if (tableOffset < namesAt || !fits(tableOffset, tableLength, fileSize))
        return refusedAt(tableOffset, "the unit table of " + decimal(tableLength) + " bytes at offset " +
                                          decimal(tableOffset) + " does not lie inside the file of " +
                                          decimal(fileSize) + " bytes");
    const uint64_t tableEnd = uint64_t{tableOffset} + tableLength;
    if (entryCount == 0)
        return refused("the header counts no unit table entry, not even the package's own module");
    if (entryCount > tableLength / ShortestEntry)
        return refused("the header counts " + decimal(entryCount) + " unit table entries, more than the table of " +
                       decimal(tableLength) + " bytes can hold");

    // The names up to the table: the library file name, then the required
    // packages last to first. They are checked as text once the compiled
    // units tell how names are stored.
    std::vector<uint64_t> nameOffsets;
    uint64_t at = namesAt;
    while (at < tableOffset) {
        if (nameOffsets.size() > uint64_t{requiredCount})
            return refused("the names before the unit table are more than the library file name and the " +
                           decimal(requiredCount) + " required packages the header counts");
        const auto name = nameAt(stream, at, tableOffset);
        if (!name)
            return refusedAt(at, "the name at offset " + decimal(at) + " runs past the unit table at offset " +
                                     decimal(tableOffset));
        if (name->empty())
            return refusedAt(at, "the name at offset " + decimal(at) + " is empty");
        nameOffsets.push_back(at);
        if (nameOffsets.size() == 1)
            out.libraryFileName = std::string(*name);
        at += name->size() + 1;
    }
    if (nameOffsets.size() != uint64_t{requiredCount} + 1)
        return refused("the header counts " + decimal(requiredCount) +
                       " required packages and a library file name, the file names " + decimal(nameOffsets.size()));
    if (out.libraryFileName.size() != libraryNameLength)
        return refusedAt(namesAt, "the library file name at offset " + decimal(namesAt) + " is " +
                                      decimal(out.libraryFileName.size()) + " bytes long, the header says " +
                                      decimal(libraryNameLength));

    // The table's record size: the one whose walk ends at the table's end
    // with the first record pointing there.
    uint64_t recordSize = 0;
    for (const uint64_t candidate : {ShortRecord, LongRecord}) {
        uint64_t end = 0;
        bool firstPointsToEnd = false;
        const bool walked = walkTable(stream, tableOffset, tableEnd, entryCount, candidate, end, [&](const Entry& e) {
            if (e.at == tableOffset)
                firstPointsToEnd = e.target == tableEnd;
            return firstPointsToEnd;
        });
        if (walked && end == tableEnd) {
            recordSize = candidate;
            break;
        }
    }
    if (recordSize == 0)
        return refusedAt(tableOffset, "the " + decimal(entryCount) + " unit table entries at offset " +
                                          decimal(tableOffset) + " fit neither " + decimal(ShortRecord) + "- nor " +
                                          decimal(LongRecord) + "-byte records ending at offset " + decimal(tableEnd));

    // The first compiled unit tells the compiler and the platform.
    const auto magic = u32At(stream, tableEnd);
    if (!magic)
        return refusedAt(tableEnd, "no compiled unit follows the unit table at offset " + decimal(tableEnd));
    out.unitFormat = static_cast<uint8_t>(*magic >> 24);
    out.unitPlatform = static_cast<uint8_t>(*magic >> 8);
    if (out.unitFormat < ExtendedFirstFormat || out.unitFormat == ExtendedFirstFormat + 1)
        return refusedAt(tableEnd, "the compiled unit at offset " + decimal(tableEnd) + " has the format byte " +
                                       hexByte(out.unitFormat) + ", which no known compiler writes into this form");
    const bool utf8 = out.unitFormat >= ExtendedUtf8Format;

    // The required packages, turned into the clause's order.
    std::vector<std::string> required;
    for (size_t i = 0; i < nameOffsets.size(); ++i) {
        const auto name = nameAt(stream, nameOffsets[i], tableOffset);
        if (!name)
            return refusedAt(nameOffsets[i],
                             "the name at offset " + decimal(nameOffsets[i]) + " can no longer be read");
        if (const auto notName = notText(*name, utf8))
            return refusedAt(nameOffsets[i], "the name at offset " + decimal(nameOffsets[i]) + " holds " + *notName);
        if (i > 0)
            required.emplace_back(*name);
    }
    for (auto r = required.rbegin(); r != required.rend(); ++r)
        out.requiredPackages.push_back(*r);

    // The table in link order; the entry with the dot is the package's own
    // module and its compiled unit holds the uses list.
    // Folded name to its index in tableUnits.
    std::unordered_map<std::string, size_t> tableNames;
    tableNames.reserve(entryCount);
    std::optional<uint64_t> moduleUnit;
    uint64_t moduleUnitEnd = fileSize;
    std::vector<uint32_t> targets;
    std::optional<Failure> why;
    uint64_t end = 0;
    walkTable(stream, tableOffset, tableEnd, entryCount, recordSize, end, [&](const Entry& e) {
        const uint64_t nameAt = e.at + recordSize;
        if (e.name.empty())
            why = refusedAt(nameAt, "the unit name at offset " + decimal(nameAt) + " is empty");
        else if (const auto notName = notText(e.name, utf8))
            why = refusedAt(nameAt, "the unit name at offset " + decimal(nameAt) + " holds " + *notName);
        else if (const auto notSecond = notText(e.second, utf8))
            why = refusedAt(e.at, "the second name of the unit table entry at offset " + decimal(e.at) + " holds " +
                                      *notSecond);
        else if (e.name.front() == '.') {
            if (moduleUnit)
                why = refusedAt(e.at, "the unit table entry at offset " + decimal(e.at) +
                                          " names the package's own module again");
            else if (e.name.size() == 1)
                why = refusedAt(e.at, "the unit table entry at offset " + decimal(e.at) +
                                          " names the package's own module without a name");
            out.packageName = std::string(e.name.substr(1));
            moduleUnit = e.target;
        } else {
            tableNames.emplace(folded(e.name, utf8), out.tableUnits.size());
            out.tableUnits.push_back(e.name);
            out.tableUnitEntries.push_back({e.flags, true});
        }
        targets.push_back(e.target);
        out.unitImages.push_back({std::string(e.name), e.target});
        return !why;
    });
    if (why)
        return std::move(*why);
    if (!moduleUnit)
        return refused("no unit table entry names the package's own module");
    if (*moduleUnit < tableEnd || *moduleUnit >= fileSize)
        return refusedAt(*moduleUnit, "the package module's compiled unit at offset " + decimal(*moduleUnit) +
                                          " lies outside the compiled units, from offset " + decimal(tableEnd) +
                                          " to " + decimal(fileSize));
    for (const uint32_t t : targets)
        if (t > *moduleUnit && t < moduleUnitEnd)
            moduleUnitEnd = t;

    // The contains clause from the package module's uses list.
    const auto listStart = findUsesList(stream, *moduleUnit, moduleUnitEnd);
    if (!listStart)
        return refusedAt(*moduleUnit, "the package module's compiled unit at offset " + decimal(*moduleUnit) +
                                          " holds no uses list");
    const int counts = out.unitFormat >= ExtendedUtf8Format ? 3 : 2;
    UsesCursor cursor(stream, *listStart, moduleUnitEnd);
    std::string name;
    for (;;) {
        const uint64_t entryAt = cursor.position();
        const auto tag = cursor.byte();
        if (!tag || (*tag != UsesTag && *tag != WeakUsesTag))
            break;
        const auto cut = [&] {
            return refusedAt(entryAt, "the uses list entry at offset " + decimal(entryAt) +
                                          " runs past its compiled unit's end at offset " + decimal(moduleUnitEnd));
        };
        if (!cursor.counted(name))
            return cut();
        std::optional<uint32_t> first;
        for (int i = 0; i < counts; ++i) {
            const auto v = cursor.packed();
            if (!v)
                return cut();
            if (i == 0)
                first = v;
        }
        const auto entry = tableNames.find(folded(name, utf8));
        const bool inTable = entry != tableNames.end();
        const bool startUnit = sameAscii(name, "System") || sameAscii(name, "SysInit");
        if (!(startUnit && !inTable)) {
            if (!inTable || (utf8 && *first != 0))
                break;
            if (const auto notName = notText(name, utf8))
                return refusedAt(entryAt, "the uses list entry at offset " + decimal(entryAt) + " holds " + *notName);
            // A unit the list names twice goes into the clause once.
            DcpUnitEntry& unit = out.tableUnitEntries[entry->second];
            if (unit.implicit) {
                unit.implicit = false;
                out.containedUnits.push_back(name);
                out.containedUnitFlags.push_back(unit.flags);
            }
        }
        // The entry's sub-records up to its end tag.
        for (;;) {
            const uint64_t subAt = cursor.position();
            const auto sub = cursor.byte();
            if (!sub)
                return cut();
            if (*sub == EntryEndTag)
                break;
            bool ok = false;
            switch (*sub) {
            case NameU32Tag:
            case OtherNameU32Tag:
                ok = cursor.counted(name) && cursor.u32();
                break;
            case NamePackedU32Tag:
                ok = cursor.counted(name) && cursor.packed() && cursor.u32();
                break;
            case U32Tag:
                ok = cursor.u32().has_value();
                break;
            default:
                return refusedAt(entryAt, "the uses list entry at offset " + decimal(entryAt) +
                                              " holds the unknown tag " + hexByte(*sub) + " at offset " +
                                              decimal(subAt));
            }
            if (!ok)
                return cut();
        }
    }
    // Table entries the list did not name stay marked implicit.
    return {};
}

} // namespace quillon::dcp_detail
