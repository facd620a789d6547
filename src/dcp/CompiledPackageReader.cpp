#include "dcp/CompiledPackageReader.h"

#include "util/Codepage.h"
#include "util/Error.h"
#include "util/LocaleText.h"
#include "util/PathText.h"
#include "util/StringText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quillon {

namespace {

constexpr int64_t HeaderSize = 32;
// The header read takes in the first four bytes of the name list as well.
constexpr int64_t HeaderReadSize = 36;
constexpr int64_t UnitRecordFixed = 20;
constexpr int64_t LeadBlockFixed = 20;

// A header field; the header is always whole (zeros where the file ended).
template <class T>
T field(const DcpHeader& h, size_t off)
{
    return ByteView(h.data(), h.size()).read<T>(off).value_or(T{});
}

} // namespace

uint32_t DcpContents::imageBase() const
{
    return field<uint32_t>(header, 20);
}

uint8_t DcpContents::buildByte() const
{
    return header[29];
}

int32_t ReadDCPRequires(ByteStream& stream, DcpHeader& header, DcpNameList& names)
{
    header.fill(0);
    stream.load(HeaderReadSize);
    const std::string_view head = stream.rest().substr(0, HeaderReadSize);
    if (!head.empty()) // an empty file may come without any buffer
        std::memcpy(header.data(), head.data(), std::min<size_t>(head.size(), header.size()));
    if (static_cast<int64_t>(head.size()) < HeaderSize) {
        stream.skip(static_cast<int64_t>(head.size()));
        stream.fail();
        return field<int32_t>(header, 16);
    }
    const int32_t areaOffset = field<int32_t>(header, 16);

    int64_t running = HeaderSize;
    stream.seek(running);
    while (running < areaOffset) {
        stream.loadToZero();
        const std::string name = ReadZString(stream);
        if (stream.ended())
            break; // the bytes ended inside the name: it is not kept
        running += static_cast<int64_t>(name.size()) + 1;
        names.push_back(name);
    }
    return areaOffset;
}

int64_t ReadDCPUnitRecord(ByteStream& stream, uint32_t& leadOffset, std::string& name)
{
    name.clear();
    uint8_t fixed[UnitRecordFixed];
    if (!stream.read(fixed, sizeof fixed))
        return UnitRecordFixed + 1;
    std::memcpy(&leadOffset, fixed, sizeof leadOffset);
    stream.loadToZero();
    name = ReadZString(stream);
    return UnitRecordFixed + 1 + static_cast<int64_t>(name.size());
}

int64_t ReadDCPLeadBlock(ByteStream& stream, std::string& name)
{
    name.clear();
    uint8_t fixed[LeadBlockFixed + 1];
    if (!stream.read(fixed, sizeof fixed))
        return 27;
    const uint8_t length = fixed[LeadBlockFixed];
    stream.load(length);
    name = ReadCountedString(stream, length);
    return static_cast<int64_t>(length) + 27;
}

void ReadDCPFileRecord(ByteStream& stream, std::string& name, uint32_t& marker, int64_t& recordLength)
{
    name.clear();
    marker = 0;
    uint8_t length = 0;
    recordLength = 7;
    if (!stream.readByte(length))
        return;
    recordLength = static_cast<int64_t>(length) + 7;
    stream.load(length);
    name = ReadCountedString(stream, length);
    if (stream.ended())
        return;
    // Read right after the consumed name bytes, which is before the
    // record's own marker when the name held a zero byte.
    if (const auto m = stream.read<uint32_t>())
        marker = *m;
}

DcpContents readDcpStream(ByteStream& stream, const QString& ownName)
{
    DcpContents out;
    stream.seek(0);
    const auto stop = [&out] {
        out.complete = false;
        return out;
    };

    // Header and required packages.
    const int32_t areaOffset = ReadDCPRequires(stream, out.header, out.requiredPackages);
    if (stream.ended())
        return stop();

    // Contained units. The end is the signed 32-bit sum, wrapping as the
    // stored values would.
    const int32_t areaLength = field<int32_t>(out.header, 12);
    const int32_t areaEnd = static_cast<int32_t>(static_cast<uint32_t>(areaOffset) + static_cast<uint32_t>(areaLength));
    int64_t running = areaOffset;
    stream.seek(running);
    bool haveUnit = false;
    uint32_t leadOffset = 0;
    std::string name;
    while (running < areaEnd) {
        const int64_t length = ReadDCPUnitRecord(stream, leadOffset, name);
        if (stream.ended())
            return stop();
        haveUnit = true;
        if (!sameTextIgnoringCase(fromAnsi(name), ownName))
            out.containedUnits.push_back(name);
        running += length;
        stream.seek(running);
    }
    // An empty area names no lead block, so there is no file list.
    if (!haveUnit)
        return out;

    // Lead block, at the offset that the last unit record holds.
    running = leadOffset;
    stream.seek(running);
    running += ReadDCPLeadBlock(stream, name);
    if (stream.ended())
        return stop();
    stream.seek(running);

    // File records up to the end marker. Each record moves the running
    // offset on by at least 7 bytes, and a record outside the bytes ends the
    // walk, so the loop always ends.
    for (;;) {
        uint32_t marker = 0;
        int64_t length = 0;
        ReadDCPFileRecord(stream, name, marker, length);
        if (stream.ended())
            return stop();
        if (marker == DcpFileListEnd)
            break;
        out.files.push_back(name);
        running += length;
        stream.seek(running);
    }
    return out;
}

DcpContents readDcpBytes(std::string_view bytes, const QString& ownName)
{
    ByteStream stream(ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    return readDcpStream(stream, ownName);
}

DcpContents ReadDCP(const std::string& fileName)
{
    const auto cannotOpen = [&fileName] { return Error(formatMessage("Cannot open file %s", {fileName})); };
    // Non-blocking, so that opening a pipe cannot hang; only plain files
    // are read. Other programs may go on reading and writing the file.
    struct Descriptor {
        int fd;
        ~Descriptor()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } file{::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0)
        throw cannotOpen();
    struct stat st {};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw cannotOpen();

    // The file may be shortened while it is read: a short read ends the
    // bytes there, as if the file had been that long.
    bool readError = false;
    ByteStream stream(static_cast<int64_t>(st.st_size), [fd = file.fd, &readError](int64_t off, char* into, size_t n) {
        size_t got = 0;
        while (got < n) {
            const ssize_t r = ::pread(fd, into + got, n - got, static_cast<off_t>(off + static_cast<int64_t>(got)));
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0)
                readError = true;
            if (r <= 0)
                break;
            got += static_cast<size_t>(r);
        }
        return got;
    });
    DcpContents contents = readDcpStream(stream, QString::fromUtf8(BaseFileName(fileName)));
    if (readError)
        throw cannotOpen();
    return contents;
}

} // namespace quillon
