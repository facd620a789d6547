#include "dcp/CompiledPackageReader.h"

#include "dcp/DcpChecks.h"
#include "dcp/ExtendedDcpReader.h"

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
#include <optional>

namespace quillon {

using namespace dcp_detail;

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

// The forms a signature names.
enum class DcpForm { First, Later, Extended, Unknown };

DcpForm formOf(std::string_view sig)
{
    if (sig.size() < 4)
        return DcpForm::First;
    if (sig == "PKX0")
        return DcpForm::Extended;
    if (sig.substr(0, 3) == "PKX")
        return DcpForm::Unknown;
    if (sig.substr(0, 3) != "PKG")
        return DcpForm::First;
    if (sig[3] >= '4' && sig[3] <= '9')
        return DcpForm::Later;
    return sig[3] >= '0' && sig[3] <= '3' ? DcpForm::First : DcpForm::Unknown;
}

// A signature as it can be shown: printable ASCII as it is, any other byte
// as \xNN.
std::string signatureText(std::string_view sig)
{
    std::string out;
    for (char c : sig) {
        const auto b = static_cast<uint8_t>(c);
        if (b >= 0x20 && b < 0x7F)
            out += c;
        else
            out += "\\x" + hexByte(b).substr(2);
    }
    return out;
}

// Reads a later form ("PKG4" to "PKG9") from the start of the stream into
// out; see the layout in the header. Gives the reason when the file is
// refused.
std::optional<std::string> readLaterForm(ByteStream& stream, int version, const QString& ownName, DcpContents& out)
{
    stream.seek(0);
    stream.load(HeaderSize);
    const std::string_view head = stream.rest().substr(0, HeaderSize);
    if (static_cast<int64_t>(head.size()) < HeaderSize)
        return "the file ends inside the header, after " + decimal(head.size()) + " bytes";
    std::memcpy(out.header.data(), head.data(), out.header.size());
    const uint32_t requiredCount = field<uint32_t>(out.header, 4);
    const uint32_t unitCount = field<uint32_t>(out.header, 8);
    const uint32_t areaLength = field<uint32_t>(out.header, 12);
    const uint32_t areaOffset = field<uint32_t>(out.header, 16);
    const auto fileSize = static_cast<uint64_t>(stream.size());
    if (areaOffset < HeaderSize || !fits(areaOffset, areaLength, fileSize))
        return "the unit area of " + decimal(areaLength) + " bytes at offset " + decimal(areaOffset) +
               " does not lie inside the file of " + decimal(fileSize) + " bytes";
    const bool utf8 = version >= 9;

    // Reads the zero-terminated name at the position, which must end by
    // limit and be text (an empty name only where allowEmpty).
    std::string name;
    const auto readName = [&](const char* what, uint64_t limit, bool allowEmpty) -> std::optional<std::string> {
        const int64_t at = stream.position();
        stream.loadToZero();
        name = ReadZString(stream);
        if (stream.ended())
            return "the file ends inside " + std::string(what) + " at offset " + decimal(static_cast<uint64_t>(at));
        if (static_cast<uint64_t>(stream.position()) > limit)
            return std::string(what) + " at offset " + decimal(static_cast<uint64_t>(at)) + " runs past offset " +
                   decimal(limit);
        if (name.empty() && !allowEmpty)
            return std::string(what) + " at offset " + decimal(static_cast<uint64_t>(at)) + " is empty";
        if (const auto why = notText(name, utf8))
            return std::string(what) + " at offset " + decimal(static_cast<uint64_t>(at)) + " holds " + *why;
        return std::nullopt;
    };

    // The names up to the area offset: the required packages, after the
    // library file name when there is one more name than counted. The first
    // name waits until the count tells which it is.
    std::string first;
    DcpNameList others;
    uint64_t names = 0;
    stream.seek(HeaderSize);
    while (static_cast<uint64_t>(stream.position()) < areaOffset) {
        if (names > uint64_t{requiredCount})
            return "the names before the unit area are more than the " + decimal(requiredCount) +
                   " required packages the header counts and a library file name";
        if (auto why = readName("the name", areaOffset, false))
            return why;
        if (names++ == 0)
            first = name;
        else
            others.push_back(name);
    }
    if (names == uint64_t{requiredCount} + 1) {
        out.libraryFileName = first;
        out.requiredPackages = std::move(others);
    } else if (names == requiredCount) {
        if (names > 0)
            out.requiredPackages.push_back(first);
        for (std::string_view n : others)
            out.requiredPackages.push_back(n);
    } else {
        return "the header counts " + decimal(requiredCount) + " required packages, the file names " + decimal(names);
    }

    // The unit records, each at least its fixed bytes and one zero long
    // (two in "PKG9"), so the area bounds the count.
    const uint64_t fixed = version == 4 ? 20 : version < 9 ? 24 : 28;
    const uint64_t shortest = fixed + (version >= 9 ? 2 : 1);
    if (unitCount > areaLength / shortest)
        return "the header counts " + decimal(unitCount) + " contained units, more than the unit area of " +
               decimal(areaLength) + " bytes can hold";
    const uint64_t areaEnd = uint64_t{areaOffset} + areaLength;
    uint64_t record = areaOffset;
    for (uint32_t i = 0; i < unitCount; ++i) {
        if (!fits(record, fixed, areaEnd))
            return "the unit record at offset " + decimal(record) + " runs past the unit area's end at offset " +
                   decimal(areaEnd);
        stream.seek(static_cast<int64_t>(record + fixed));
        if (auto why = readName("the unit name", areaEnd, false))
            return why;
        // Taken out: the second name of a record is read into the same buffer.
        std::string unit;
        unit.swap(name);
        if (version >= 9) {
            if (auto why = readName("the second name of a unit record", areaEnd, true))
                return why;
        }
        if (!sameTextIgnoringCase(
                utf8 ? QString::fromUtf8(unit.data(), static_cast<qsizetype>(unit.size())) : fromAnsi(unit), ownName))
            out.containedUnits.push_back(unit);
        record = static_cast<uint64_t>(stream.position());
    }
    return std::nullopt;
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

bool DcpContents::neverBuild() const
{
    if (version == DcpExtendedVersion)
        return (field<uint32_t>(header, 24) & 1) != 0;
    return buildByte() != 0;
}

bool DcpContents::utf8Names() const
{
    return version == 9 || (version == DcpExtendedVersion && unitFormat >= ExtendedUtf8Format);
}

int32_t dcp_detail::readDcpRequires(ByteStream& stream, DcpHeader& header, DcpNameList& names)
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

int64_t dcp_detail::readDcpUnitRecord(ByteStream& stream, uint32_t& leadOffset, std::string& name)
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

int64_t dcp_detail::readDcpLeadBlock(ByteStream& stream, std::string& name)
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

void dcp_detail::readDcpFileRecord(ByteStream& stream, std::string& name, uint32_t& marker, int64_t& recordLength)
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
    stream.load(4);
    const std::string_view sig = stream.rest().substr(0, 4);
    const DcpForm form = formOf(sig);
    if (sig.size() == 4 && (form != DcpForm::First || sig.substr(0, 3) == "PKG")) {
        out.signature = std::string(sig);
        out.version = form == DcpForm::Extended        ? DcpExtendedVersion
                      : sig[3] >= '4' && sig[3] <= '9' ? sig[3] - '0'
                                                       : 3;
    }
    const auto refuse = [&out](const std::string& why) {
        DcpContents refused;
        refused.signature = out.signature;
        refused.version = out.version;
        refused.complete = false;
        refused.unreadable = "signature " + signatureText(out.signature) + (why.empty() ? "" : ": " + why);
        return refused;
    };
    if (form == DcpForm::Unknown)
        return refuse({});
    if (form == DcpForm::Extended) {
        if (const auto why = readExtendedForm(stream, out))
            return refuse(*why);
        return out;
    }
    if (form == DcpForm::Later) {
        if (const auto why = readLaterForm(stream, out.version, ownName, out))
            return refuse(*why);
        return out;
    }
    stream.seek(0);
    const auto stop = [&out] {
        out.complete = false;
        return out;
    };

    // Header and required packages.
    const int32_t areaOffset = readDcpRequires(stream, out.header, out.requiredPackages);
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
        const int64_t length = readDcpUnitRecord(stream, leadOffset, name);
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
    return out;
}

DcpContents readDcpBytes(std::string_view bytes, const QString& ownName)
{
    ByteStream stream(ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    return readDcpStream(stream, ownName);
}

DcpContents readCompiledPackage(const std::string& fileName)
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
    if (!contents.unreadable.empty())
        throw Error(formatMessage("%s is not a compiled package that Quillon can read (%s)",
                                  {ExtractFileName(fileName), contents.unreadable}));
    return contents;
}

} // namespace quillon
