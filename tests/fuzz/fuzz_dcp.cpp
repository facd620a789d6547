// libFuzzer target for the compiled package reader: any bytes, walked by the
// form their signature names (the extended "PKX0" form among them), must end
// the walk without reading outside them, and reading them through small
// windows must give the same. The package source's rule that leaves out the
// unit named like the file runs on what was read.

#include "FuzzTarget.h"

#include "dcp/CompiledPackageReader.h"
#include "dpk/CompiledPackageFile.h"
#include "util/ByteStream.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

bool sameContents(const quillon::DcpContents& a, const quillon::DcpContents& b)
{
    return a.header == b.header && a.signature == b.signature && a.version == b.version &&
           a.libraryFileName == b.libraryFileName && a.requiredPackages == b.requiredPackages &&
           a.containedUnits == b.containedUnits && a.files == b.files && a.complete == b.complete &&
           a.packageName == b.packageName && a.unitFormat == b.unitFormat && a.unitPlatform == b.unitPlatform &&
           a.tableUnits == b.tableUnits && a.tableUnitEntries == b.tableUnitEntries &&
           a.containedUnitFlags == b.containedUnitFlags && a.unitImages == b.unitImages;
}

bool sameResult(const quillon::Result<quillon::DcpContents>& a, const quillon::Result<quillon::DcpContents>& b)
{
    if (a.ok() != b.ok())
        return false;
    if (a.ok())
        return sameContents(*a, *b);
    return a.kind() == b.kind() && a.error() == b.error() && a.failure().offset == b.failure().offset;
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

    // A refused file keeps nothing and says why: a signature, then the
    // reason for a layout refused.
    if (!read) {
        FUZZ_CHECK(read.error().rfind("signature ", 0) == 0);
        FUZZ_CHECK((read.kind() == quillon::ErrorKind::Unsupported) == (read.error().find(": ") == std::string::npos));
        return;
    }
    quillon::DcpContents c = *read;
    // Everything kept was read from the bytes: no list can hold more names
    // than there are bytes.
    FUZZ_CHECK(c.requiredPackages.size() + c.containedUnits.size() + c.files.size() <= size);
    FUZZ_CHECK((c.version >= 3 && c.version <= 9) || c.version == quillon::DcpExtendedVersion);
    // Only the first form keeps a partial read.
    FUZZ_CHECK(c.complete || c.version == 3);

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
