/*
 * Reads a counted package in three stages: the header, the names between it and the unit area,
 * then the unit records inside that area. The header's counts and offsets set the limits for both
 * later stages, so they are checked against the file size or the area length before they steer a
 * loop. Both name stages go through readName, which leaves its result in one shared string and the
 * stream behind the name, where the loops pick up their next position. The first failure returns
 * at once, with whatever was stored so far still in out.
 */
#include "dcp/CountedDcpReader.h"

#include "dcp/DcpChecks.h"
#include "util/StringText.h"

#include <cstring>
#include <optional>

namespace quillon::dcp_detail {

Status readCountedForm(ByteStream& stream, int version, DcpContents& out)
{
    if (Status header = readDcpHeader(stream, out.header); !header)
        return header;
    const uint32_t requiredCount = headerField(out.header, DcpRequiredCountAt);
    const uint32_t unitCount = headerField(out.header, DcpUnitCountAt);
    const uint32_t areaLength = headerField(out.header, DcpAreaLengthAt);
    const uint32_t areaOffset = headerField(out.header, DcpAreaOffsetAt);
    const auto fileSize = static_cast<uint64_t>(stream.size());
    // An area that starts right at DcpHeaderSize is accepted and leaves no room for names.
    if (areaOffset < DcpHeaderSize || !fits(areaOffset, areaLength, fileSize))
        return refusedAt(areaOffset, "the unit area of " + decimal(areaLength) + " bytes at offset " +
                                         decimal(areaOffset) + " does not lie inside the file of " + decimal(fileSize) +
                                         " bytes");
    const bool utf8 = version >= 9;

    // Reads the zero-terminated name at the position, which must end by
    // limit and be text (an empty name only where allowEmpty).
    std::string name;
    const auto readName = [&](const char* what, uint64_t limit, bool allowEmpty) -> std::optional<Failure> {
        const auto at = static_cast<uint64_t>(stream.position());
        stream.loadToZero();
        name = readZString(stream);
        if (stream.ended())
            return refusedAt(at, "the file ends inside " + std::string(what) + " at offset " + decimal(at));
        // The position is already behind the zero byte, so a name whose zero byte is the last one
        // before limit passes.
        if (static_cast<uint64_t>(stream.position()) > limit)
            return refusedAt(at,
                             std::string(what) + " at offset " + decimal(at) + " runs past offset " + decimal(limit));
        if (name.empty() && !allowEmpty)
            return refusedAt(at, std::string(what) + " at offset " + decimal(at) + " is empty");
        if (const auto why = notText(name, utf8))
            return refusedAt(at, std::string(what) + " at offset " + decimal(at) + " holds " + *why);
        return std::nullopt;
    };

    // The names up to the area offset: the required packages, after the
    // library file name when there is one more name than counted. The first
    // name waits until the count tells which it is.
    std::string first;
    DcpNameList others;
    uint64_t names = 0;
    stream.seek(DcpHeaderSize);
    while (static_cast<uint64_t>(stream.position()) < areaOffset) {
        // Tested before each read, so at most one name beyond the count is read: with a count of
        // 2, a third name is still taken and a fourth is refused. The count is widened because
        // adding 1 to the largest 32-bit value below would wrap to 0.
        if (names > uint64_t{requiredCount})
            return refused("the names before the unit area are more than the " + decimal(requiredCount) +
                           " required packages the header counts and a library file name");
        if (auto why = readName("the name", areaOffset, false))
            return std::move(*why);
        if (names++ == 0)
            first = name;
        else
            others.push_back(name);
    }
    // With a count of 2, the names A, B, C give library A and packages B, C, while A, B give
    // packages A, B and leave the library name unset.
    if (names == uint64_t{requiredCount} + 1) {
        out.libraryFileName = first;
        out.requiredPackages = std::move(others);
    } else if (names == requiredCount) {
        // With a count of 0 and no names, first is still empty and must not become a package.
        if (names > 0)
            out.requiredPackages.push_back(first);
        for (std::string_view n : others)
            out.requiredPackages.push_back(n);
    } else {
        return refused("the header counts " + decimal(requiredCount) + " required packages, the file names " +
                       decimal(names));
    }

    // The unit records, each at least its fixed bytes and one zero long
    // (two in "PKG9"), so the area bounds the count.
    const uint64_t fixed = version == 4 ? DcpPkg4RecordFixed : version < 9 ? DcpPkg5RecordFixed : DcpPkg9RecordFixed;
    const uint64_t shortest = fixed + (version >= 9 ? 2 : 1);
    // Refusing here keeps a huge count from driving the loop below.
    if (unitCount > areaLength / shortest)
        return refused("the header counts " + decimal(unitCount) + " contained units, more than the unit area of " +
                       decimal(areaLength) + " bytes can hold");
    const uint64_t areaEnd = uint64_t{areaOffset} + areaLength;
    uint64_t record = areaOffset;
    for (uint32_t i = 0; i < unitCount; ++i) {
        if (!fits(record, fixed, areaEnd))
            return refusedAt(record, "the unit record at offset " + decimal(record) +
                                         " runs past the unit area's end at offset " + decimal(areaEnd));
        stream.seek(static_cast<int64_t>(record));
        // A failed read gives image 0 instead of refusing the file.
        const uint32_t image = stream.read<uint32_t>().value_or(0);
        stream.seek(static_cast<int64_t>(record + fixed));
        if (auto why = readName("the unit name", areaEnd, false))
            return std::move(*why);
        // Stored before the second name is read, which overwrites name.
        out.containedUnits.push_back(name);
        out.unitImages.push_back({name, image});
        // The second name is checked but not kept; reading it also moves the stream to the next
        // record.
        if (version >= 9) {
            if (auto why = readName("the second name of a unit record", areaEnd, true))
                return std::move(*why);
        }
        record = static_cast<uint64_t>(stream.position());
    }
    return {};
}

} // namespace quillon::dcp_detail
