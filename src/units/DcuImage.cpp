#include "units/DcuImage.h"

#include <algorithm>
#include <string>

namespace quillon {

Result<ByteView> dcuImageAt(ByteView file, uint64_t offset)
{
    const auto size = file.read<uint32_t>(offset + 4);
    if (offset > file.size() || !size)
        return Failure(ErrorKind::Malformed, "the compiled unit at offset " + std::to_string(offset) +
                                                 " does not lie inside the file of " + std::to_string(file.size()) +
                                                 " bytes")
            .atOffset(offset);
    const uint64_t length = std::min<uint64_t>(*size, file.size() - offset);
    return *file.sub(offset, std::max<uint64_t>(length, 8));
}

Result<DcuUnit> readDcuImage(ByteView file, uint64_t offset)
{
    Result<ByteView> image = dcuImageAt(file, offset);
    if (!image)
        return std::move(image.failure());
    Result<DcuUnit> unit = readDcu(*image, DcuReadOptions{true});
    if (!unit) {
        Failure f = std::move(unit.failure());
        f.what = "the compiled unit at offset " + std::to_string(offset) + ": " + f.what;
        f.offset = offset;
        return f;
    }
    // Offsets in the package, not in the image.
    if (unit->problem && unit->problem->offset)
        *unit->problem->offset += offset;
    return unit;
}

} // namespace quillon
