// libFuzzer target for the compiled package reader: any bytes, walked by the
// form their signature names (the extended "PKX0" form among them), must end
// the walk without reading outside them, and reading them through small
// windows must give the same.

#include "FuzzTarget.h"

#include "dcp/CompiledPackageReader.h"
#include "util/ByteStream.h"

#include <QString>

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
           a.unreadable == b.unreadable && a.packageName == b.packageName && a.unitFormat == b.unitFormat &&
           a.unitPlatform == b.unitPlatform && a.tableUnits == b.tableUnits &&
           a.tableUnitEntries == b.tableUnitEntries && a.containedUnitFlags == b.containedUnitFlags;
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
    static const QString ownName = QStringLiteral("DemoPkg");
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const quillon::DcpContents c = quillon::readDcpBytes(bytes, ownName);
    // Everything kept was read from the bytes: no list can hold more names
    // than there are bytes.
    FUZZ_CHECK(c.requiredPackages.size() + c.containedUnits.size() + c.files.size() <= size);
    FUZZ_CHECK((c.version >= 3 && c.version <= 9) || c.version == quillon::DcpExtendedVersion);

    // A refused file keeps nothing; a file of a later form keeps only text.
    if (!c.unreadable.empty())
        FUZZ_CHECK(c.requiredPackages.empty() && c.containedUnits.empty() && c.files.empty() &&
                   c.libraryFileName.empty());
    if (c.version >= 4 && c.unreadable.empty()) {
        FUZZ_CHECK(!hasControlByte(c.libraryFileName));
        for (std::string_view n : c.requiredPackages)
            FUZZ_CHECK(!n.empty() && !hasControlByte(n));
        for (std::string_view n : c.containedUnits)
            FUZZ_CHECK(!n.empty() && !hasControlByte(n));
    }
    // The extended form: every contained unit is an entry of the unit table
    // with its flags, and the table's entries are named and text.
    if (c.version == quillon::DcpExtendedVersion && c.unreadable.empty()) {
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
    FUZZ_CHECK(sameContents(quillon::readDcpStream(windows, ownName), c));
}
