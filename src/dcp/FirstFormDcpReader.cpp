#include "dcp/FirstFormDcpReader.h"

#include "dcp/DcpChecks.h"
#include "util/StringText.h"

#include <cstring>

namespace quillon::dcp_detail {

namespace {

// The bytes of a lead block besides its name: L + 27.
constexpr uint64_t LeadBlockFixed = DcpLeadBlockNameLengthAt + 1 + DcpLeadBlockTail;

// A file the first form's layout does not describe. This form has no
// signature to refuse a file by, so a broken layout is what tells that a
// file is no compiled package at all.
Failure notACompiledPackage(uint64_t offset, std::string why)
{
    return Failure(ErrorKind::NotAPackage, std::move(why)).atOffset(offset);
}

std::string at(uint64_t offset)
{
    return " at offset " + decimal(offset);
}

// The header; a file shorter than it is refused.
Status readHeader(ByteStream& stream, DcpHeader& header)
{
    stream.seek(0);
    stream.load(DcpHeaderSize);
    const std::string_view head = stream.rest().substr(0, DcpHeaderSize);
    if (head.empty())
        return notACompiledPackage(0, "the file is empty");
    if (head.size() < DcpHeaderSize)
        return notACompiledPackage(head.size(),
                                   "the file ends inside the header, after " + decimal(head.size()) + " bytes");
    std::memcpy(header.data(), head.data(), header.size());
    return {};
}

// The zero-terminated name at offset, which must end (its zero byte
// included) by limit, the end of the part that holds it (limitText).
Result<std::string> readName(ByteStream& stream, uint64_t offset, uint64_t limit, const std::string& what,
                             const std::string& limitText)
{
    stream.seek(static_cast<int64_t>(offset));
    stream.loadToZero();
    std::string name = readZString(stream);
    if (stream.ended())
        return notACompiledPackage(offset, "the file ends inside " + what + at(offset));
    if (static_cast<uint64_t>(stream.position()) > limit)
        return notACompiledPackage(offset, what + at(offset) + " runs past " + limitText + at(limit));
    return name;
}

} // namespace

Status readFirstForm(ByteStream& stream, DcpContents& out)
{
    if (Status header = readHeader(stream, out.header); !header)
        return header;
    // The header's fields are signed; a negative one shows as a length or
    // offset past any file, which is what the checks below refuse.
    const uint64_t areaLength = headerField(out.header, DcpAreaLengthAt);
    const uint64_t areaOffset = headerField(out.header, DcpAreaOffsetAt);
    const auto fileSize = [&stream] { return static_cast<uint64_t>(stream.size()); };

    // The unit area lies after the header and inside the file, and holds at
    // least one record: the last record names the lead block.
    if (areaOffset < DcpHeaderSize)
        return notACompiledPackage(areaOffset, "the unit area" + at(areaOffset) + " begins inside the header");
    if (!fits(areaOffset, areaLength, fileSize()))
        return notACompiledPackage(areaOffset, "the unit area of " + decimal(areaLength) + " bytes" + at(areaOffset) +
                                                   " does not lie inside the file of " + decimal(fileSize()) +
                                                   " bytes");
    if (areaLength == 0)
        return notACompiledPackage(areaOffset, "the unit area" + at(areaOffset) +
                                                   " is empty, so no unit record names the lead block");

    // Required package names, from the end of the header up to the area.
    uint64_t offset = DcpHeaderSize;
    while (offset < areaOffset) {
        Result<std::string> name = readName(stream, offset, areaOffset, "the required package name", "the unit area");
        if (!name)
            return std::move(name.failure());
        out.requiredPackages.push_back(*name);
        offset = static_cast<uint64_t>(stream.position());
    }

    // Unit records, each inside the area, until the area is used up. A
    // record's first field is where its compiled unit lies; the last one's
    // (the package's own module) is the lead block.
    const uint64_t areaEnd = areaOffset + areaLength;
    uint32_t leadOffset = 0;
    for (offset = areaOffset; offset < areaEnd; offset = static_cast<uint64_t>(stream.position())) {
        if (!fits(offset, DcpUnitRecordNameAt, areaEnd))
            return notACompiledPackage(offset,
                                       "the unit record" + at(offset) + " runs past the unit area's end" + at(areaEnd));
        stream.seek(static_cast<int64_t>(offset));
        const std::optional<uint32_t> lead = stream.read<uint32_t>();
        if (!lead)
            return notACompiledPackage(offset, "the file ends inside the unit record" + at(offset));
        leadOffset = *lead;
        Result<std::string> name =
            readName(stream, offset + DcpUnitRecordNameAt, areaEnd, "the unit name", "the unit area's end");
        if (!name)
            return std::move(name.failure());
        out.containedUnits.push_back(*name);
        out.unitImages.push_back({std::move(*name), *lead});
    }

    // The lead block, inside the file. Its name is not used.
    uint8_t nameLength = 0;
    stream.seek(int64_t{leadOffset} + int64_t{DcpLeadBlockNameLengthAt});
    if (!fits(leadOffset, DcpLeadBlockNameLengthAt + 1, fileSize()) || !stream.readByte(nameLength) ||
        !fits(leadOffset, nameLength + LeadBlockFixed, fileSize()))
        return notACompiledPackage(leadOffset, "the lead block" + at(leadOffset) +
                                                   " runs past the end of the file of " + decimal(fileSize()) +
                                                   " bytes");

    // File records up to the end marker, which must come before the end of
    // the file. A name read stops at a zero byte inside it, and the marker
    // is read right after the bytes the name took; the next record still
    // starts N + 7 bytes on. Each record moves on by at least 7 bytes and
    // one past the end refuses the file, so the walk always ends.
    for (offset = leadOffset + nameLength + LeadBlockFixed;; offset += DcpFileRecordFixed + nameLength) {
        stream.seek(static_cast<int64_t>(offset));
        std::string name;
        std::optional<uint32_t> marker;
        if (stream.readByte(nameLength)) {
            stream.load(nameLength);
            name = readCountedString(stream, nameLength);
            if (!stream.ended())
                marker = stream.read<uint32_t>();
        }
        if (!marker)
            return notACompiledPackage(offset, "the file record" + at(offset) + " runs past the end of the file of " +
                                                   decimal(fileSize()) + " bytes, before the end marker FFFFFFFF");
        if (*marker == DcpFileListEnd)
            return {};
        out.files.push_back(name);
    }
}

} // namespace quillon::dcp_detail
