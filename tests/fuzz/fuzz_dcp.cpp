// libFuzzer target for the compiled package reader: any bytes, walked by the
// form their signature names (the extended "PKX0" form among them), must end
// the walk without reading outside them, and reading them through small
// windows must give the same. The first form is accepted exactly when its
// layout holds, as checked here afresh, and then gives what that layout
// names. The package source's rule that leaves out the unit named like the
// file runs on what was read.

#include "FuzzTarget.h"

#include "dcp/CompiledPackageReader.h"
#include "dpk/CompiledPackageFile.h"
#include "util/ByteStream.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace {

bool sameContents(const quillon::DcpContents& a, const quillon::DcpContents& b)
{
    return a.header == b.header && a.signature == b.signature && a.version == b.version &&
           a.libraryFileName == b.libraryFileName && a.requiredPackages == b.requiredPackages &&
           a.containedUnits == b.containedUnits && a.files == b.files && a.packageName == b.packageName &&
           a.unitFormat == b.unitFormat && a.unitPlatform == b.unitPlatform && a.tableUnits == b.tableUnits &&
           a.tableUnitEntries == b.tableUnitEntries && a.containedUnitFlags == b.containedUnitFlags &&
           a.unitImages == b.unitImages;
}

bool sameResult(const quillon::Result<quillon::DcpContents>& a, const quillon::Result<quillon::DcpContents>& b)
{
    if (a.ok() != b.ok())
        return false;
    if (a.ok())
        return sameContents(*a, *b);
    return a.kind() == b.kind() && a.error() == b.error() && a.failure().offset == b.failure().offset;
}

// Bytes of the first form: no signature of another form.
bool isFirstForm(std::string_view b)
{
    if (b.size() < 4 || b.substr(0, 2) != "PK")
        return true;
    if (b[2] == 'G')
        return b[3] >= '0' && b[3] <= '3';
    return b[2] != 'X';
}

// What the first form's layout names, counted: required names, unit
// records and file records. nullopt when the layout does not hold: the
// header is there; the area lies after it, inside the file and is not
// empty; the names end at the area; every unit record ends by the area's
// end; the lead block lies inside the file; and the file records reach the
// end marker inside the file.
struct FirstFormCounts {
    size_t required = 0;
    size_t units = 0;
    size_t files = 0;
};

std::optional<FirstFormCounts> firstFormLayout(std::string_view b)
{
    const auto u32 = [b](uint64_t off) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(b[off + static_cast<uint64_t>(i)]);
        return v;
    };
    const uint64_t size = b.size();
    if (size < 32)
        return std::nullopt;
    const uint64_t length = u32(12);
    const uint64_t area = u32(16);
    if (area < 32 || length == 0 || area + length > size)
        return std::nullopt;
    // Names from 32 end at the area exactly when the byte before it ends one.
    if (area > 32 && b[area - 1] != '\0')
        return std::nullopt;
    FirstFormCounts counts;
    counts.required =
        static_cast<size_t>(std::count(b.begin() + 32, b.begin() + static_cast<std::ptrdiff_t>(area), '\0'));
    const uint64_t end = area + length;
    uint64_t at = area;
    uint64_t lead = 0;
    while (at < end) {
        if (at + 20 >= end)
            return std::nullopt;
        lead = u32(at);
        const size_t zero = b.substr(0, end).find('\0', at + 20);
        if (zero == std::string_view::npos)
            return std::nullopt;
        at = zero + 1;
        ++counts.units;
    }
    if (lead + 21 > size || lead + 27 + static_cast<unsigned char>(b[lead + 20]) > size)
        return std::nullopt;
    for (at = lead + 27 + static_cast<unsigned char>(b[lead + 20]);; ++counts.files) {
        if (at >= size)
            return std::nullopt;
        const uint64_t n = static_cast<unsigned char>(b[at]);
        // The name takes n bytes, or fewer up to and with a zero byte.
        uint64_t taken = 0;
        while (taken < n && at + 1 + taken < size && b[at + 1 + taken++] != '\0') {
        }
        if (at + 1 + taken + 4 > size)
            return std::nullopt;
        if (u32(at + 1 + taken) == 0xFFFFFFFF)
            return counts;
        at += n + 7;
    }
}

bool hasControlByte(std::string_view name)
{
    return std::any_of(name.begin(), name.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
    });
}

} // namespace

QUILLON_FUZZ_TARGET(fuzz_dcp)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const quillon::Result<quillon::DcpContents> read = quillon::readDcpBytes(bytes);

    // The same bytes through windows of 7 bytes.
    quillon::ByteStream windows(
        static_cast<int64_t>(size),
        [bytes](int64_t off, char* into, size_t n) -> size_t {
            if (off < 0 || static_cast<uint64_t>(off) >= bytes.size())
                return 0;
            const std::string_view part = bytes.substr(static_cast<size_t>(off), n);
            std::copy(part.begin(), part.end(), into);
            return part.size();
        },
        7);
    FUZZ_CHECK(sameResult(quillon::readDcpStream(windows), read));

    // The first form is taken exactly when its layout holds, and then gives
    // what the layout names; a file that breaks it is no compiled package.
    const bool firstForm = isFirstForm(bytes);
    const std::optional<FirstFormCounts> layout = firstForm ? firstFormLayout(bytes) : std::nullopt;
    if (firstForm) {
        FUZZ_CHECK(read.ok() == layout.has_value());
        if (!read)
            FUZZ_CHECK(read.kind() == quillon::ErrorKind::NotAPackage && read.failure().offset.has_value());
    }

    // A refused file keeps nothing and says why: a signature, then the
    // reason for a layout refused; the first form's reason without one.
    if (!read) {
        if (firstForm)
            return;
        FUZZ_CHECK(read.error().rfind("signature ", 0) == 0);
        FUZZ_CHECK((read.kind() == quillon::ErrorKind::Unsupported) == (read.error().find(": ") == std::string::npos));
        return;
    }
    quillon::DcpContents c = *read;
    // Everything kept was read from the bytes: no list can hold more names
    // than there are bytes.
    FUZZ_CHECK(c.requiredPackages.size() + c.containedUnits.size() + c.files.size() <= size);
    FUZZ_CHECK((c.version >= 3 && c.version <= 9) || c.version == quillon::DcpExtendedVersion);
    FUZZ_CHECK((c.version == 3) == firstForm);
    if (layout) {
        FUZZ_CHECK(c.requiredPackages.size() == layout->required);
        FUZZ_CHECK(c.containedUnits.size() == layout->units && layout->units > 0);
        FUZZ_CHECK(c.files.size() == layout->files);
    }

    // A file of a later form keeps only text.
    if (c.version >= 4) {
        FUZZ_CHECK(!hasControlByte(c.libraryFileName));
        for (std::string_view n : c.requiredPackages)
            FUZZ_CHECK(!n.empty() && !hasControlByte(n));
        for (std::string_view n : c.containedUnits)
            FUZZ_CHECK(!n.empty() && !hasControlByte(n));
    }
    // The extended form: every contained unit is an entry of the unit table
    // with its flags, and the table's entries are named and text.
    if (c.version == quillon::DcpExtendedVersion) {
        FUZZ_CHECK(!c.packageName.empty() && !hasControlByte(c.packageName));
        FUZZ_CHECK(c.tableUnitEntries.size() == c.tableUnits.size());
        FUZZ_CHECK(c.containedUnitFlags.size() == c.containedUnits.size());
        size_t implicitUnits = 0;
        for (const quillon::DcpUnitEntry& e : c.tableUnitEntries)
            implicitUnits += e.implicit ? 1 : 0;
        FUZZ_CHECK(c.containedUnits.size() + implicitUnits == c.tableUnits.size());
        for (std::string_view n : c.tableUnits)
            FUZZ_CHECK(!n.empty() && !hasControlByte(n));
    }

    // The package source's rule only leaves units out, and leaves the
    // extended form's clause as it is.
    const size_t units = c.containedUnits.size();
    quillon::leaveOutUnitNamedLikeFile(c, "DemoPkg.dcp");
    FUZZ_CHECK(c.containedUnits.size() <= units);
    if (c.version == quillon::DcpExtendedVersion)
        FUZZ_CHECK(c.containedUnits == read->containedUnits);
}
