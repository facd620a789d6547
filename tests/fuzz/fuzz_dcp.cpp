// libFuzzer target for the compiled package reader: any bytes, walked by the
// layout, must end the walk without reading outside them.

#include "dcp/DCPMan.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString ownName = QStringLiteral("DemoPkg");
    const quillon::DcpContents c = quillon::readDcpBytes(std::string_view(reinterpret_cast<const char*>(data), size), ownName);
    // Everything kept was read from the bytes: no list can hold more names
    // than there are bytes.
    if (c.requiredPackages.size() + c.containedUnits.size() + c.files.size() > size)
        __builtin_trap();
    return 0;
}
