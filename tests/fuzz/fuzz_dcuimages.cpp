// libFuzzer target for the compiled units inside a compiled package: any
// bytes read as a package, and every image its unit table names read as a
// unit, must end without reading outside them; a unit's fault lies inside
// the file.

#include "FuzzTarget.h"

#include "dcp/CompiledPackageReader.h"
#include "units/DcuImage.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

QUILLON_FUZZ_TARGET(fuzz_dcuimages)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const quillon::Result<quillon::DcpContents> package = quillon::readDcpBytes(text);
    if (!package)
        return;
    // Every image comes from a unit record, each at least a byte.
    FUZZ_CHECK(package->unitImages.size() <= size);
    const quillon::ByteView bytes(data, size);
    for (const auto& image : package->unitImages) {
        const quillon::Result<quillon::ByteView> view = quillon::dcuImageAt(bytes, image.offset);
        if (!view) {
            FUZZ_CHECK(view.failure().offset == image.offset);
            continue;
        }
        FUZZ_CHECK(view->data() == data + image.offset && image.offset + view->size() <= size);
        const quillon::Result<quillon::DcuUnit> unit = quillon::readDcuImage(bytes, image.offset);
        if (!unit)
            continue;
        FUZZ_CHECK(unit->complete != unit->problem.has_value());
        if (unit->problem)
            FUZZ_CHECK(*unit->problem->offset >= image.offset && *unit->problem->offset <= size);
        for (const quillon::DcuDeclaration& d : unit->declarations)
            quillon::fuzz::touch(d.name);
    }
}
