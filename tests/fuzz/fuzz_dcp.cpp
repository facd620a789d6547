// libFuzzer target for the compiled package reader: any bytes, walked by the
// layout, must end the walk without reading outside them.

#include "FuzzTarget.h"

#include "dcp/CompiledPackageReader.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string_view>

QUILLON_FUZZ_TARGET(fuzz_dcp)
{
    static const QString ownName = QStringLiteral("DemoPkg");
    const quillon::DcpContents c =
        quillon::readDcpBytes(std::string_view(reinterpret_cast<const char*>(data), size), ownName);
    // Everything kept was read from the bytes: no list can hold more names
    // than there are bytes.
    FUZZ_CHECK(c.requiredPackages.size() + c.containedUnits.size() + c.files.size() <= size);
}
