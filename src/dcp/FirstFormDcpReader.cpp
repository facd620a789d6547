#include "dcp/FirstFormDcpReader.h"

#include "util/StringText.h"

#include <algorithm>
#include <cstring>

namespace quillon::dcp_detail {

namespace {

// The header read takes in the first four bytes of the name list as well.
constexpr int64_t HeaderReadSize = 36;
// The bytes of a lead block besides its name: L + 27.
constexpr int64_t LeadBlockFixed = DcpLeadBlockNameLengthAt + 1 + DcpLeadBlockTail;

// A header field; the header is always whole (zeros where the file ended).
template <class T>
T field(const DcpHeader& h, size_t off)
{
    return ByteView(h.data(), h.size()).read<T>(off).value_or(T{});
}

} // namespace

int32_t readDcpRequires(ByteStream& stream, DcpHeader& header, DcpNameList& names)
{
    header.fill(0);
    stream.load(HeaderReadSize);
    const std::string_view head = stream.rest().substr(0, HeaderReadSize);
    if (!head.empty()) // an empty file may come without any buffer
        std::memcpy(header.data(), head.data(), std::min<size_t>(head.size(), header.size()));
    if (head.size() < DcpHeaderSize) {
        stream.skip(static_cast<int64_t>(head.size()));
        stream.fail();
        return field<int32_t>(header, DcpAreaOffsetAt);
    }
    const int32_t areaOffset = field<int32_t>(header, DcpAreaOffsetAt);

    int64_t running = DcpHeaderSize;
    stream.seek(running);
    while (running < areaOffset) {
        stream.loadToZero();
        const std::string name = readZString(stream);
        if (stream.ended())
            break; // the bytes ended inside the name: it is not kept
        running += static_cast<int64_t>(name.size()) + 1;
        names.push_back(name);
    }
    return areaOffset;
}

int64_t readDcpUnitRecord(ByteStream& stream, uint32_t& leadOffset, std::string& name)
{
    name.clear();
    uint8_t fixed[DcpUnitRecordNameAt];
    constexpr int64_t shortest = DcpUnitRecordNameAt + 1;
    if (!stream.read(fixed, sizeof fixed))
        return shortest;
    std::memcpy(&leadOffset, fixed, sizeof leadOffset);
    stream.loadToZero();
    name = readZString(stream);
    return shortest + static_cast<int64_t>(name.size());
}

int64_t readDcpLeadBlock(ByteStream& stream, std::string& name)
{
    name.clear();
    uint8_t fixed[DcpLeadBlockNameLengthAt + 1];
    if (!stream.read(fixed, sizeof fixed))
        return LeadBlockFixed;
    const uint8_t length = fixed[DcpLeadBlockNameLengthAt];
    stream.load(length);
    name = readCountedString(stream, length);
    return static_cast<int64_t>(length) + LeadBlockFixed;
}

void readDcpFileRecord(ByteStream& stream, std::string& name, uint32_t& marker, int64_t& recordLength)
{
    name.clear();
    marker = 0;
    uint8_t length = 0;
    recordLength = DcpFileRecordFixed;
    if (!stream.readByte(length))
        return;
    recordLength = static_cast<int64_t>(length) + DcpFileRecordFixed;
    stream.load(length);
    name = readCountedString(stream, length);
    if (stream.ended())
        return;
    // Read right after the consumed name bytes, which is before the
    // record's own marker when the name held a zero byte.
    if (const auto m = stream.read<uint32_t>())
        marker = *m;
}

void readFirstForm(ByteStream& stream, DcpContents& out)
{
    stream.seek(0);
    const auto stop = [&out] { out.complete = false; };

    // Header and required packages.
    const int32_t areaOffset = readDcpRequires(stream, out.header, out.requiredPackages);
    if (stream.ended())
        return stop();

    // Contained units. The end is the signed 32-bit sum, wrapping as the
    // stored values would.
    const int32_t areaLength = field<int32_t>(out.header, DcpAreaLengthAt);
    const int32_t areaEnd = static_cast<int32_t>(static_cast<uint32_t>(areaOffset) + static_cast<uint32_t>(areaLength));
    int64_t running = areaOffset;
    stream.seek(running);
    bool haveUnit = false;
    uint32_t leadOffset = 0;
    std::string name;
    while (running < areaEnd) {
        const int64_t length = readDcpUnitRecord(stream, leadOffset, name);
        if (stream.ended())
            return stop();
        haveUnit = true;
        out.containedUnits.push_back(name);
        running += length;
        stream.seek(running);
    }
    // An empty area names no lead block, so there is no file list.
    if (!haveUnit)
        return;

    // Lead block, at the offset that the last unit record holds.
    running = leadOffset;
    stream.seek(running);
    running += readDcpLeadBlock(stream, name);
    if (stream.ended())
        return stop();
    stream.seek(running);

    // File records up to the end marker. Each record moves the running
    // offset on by at least 7 bytes, and a record outside the bytes ends the
    // walk, so the loop always ends.
    for (;;) {
        uint32_t marker = 0;
        int64_t length = 0;
        readDcpFileRecord(stream, name, marker, length);
        if (stream.ended())
            return stop();
        if (marker == DcpFileListEnd)
            break;
        out.files.push_back(name);
        running += length;
        stream.seek(running);
    }
}

} // namespace quillon::dcp_detail
