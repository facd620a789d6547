#pragma once
// A compiled unit inside a compiled package (.dcp): the package's unit
// table gives where each image starts, and the image's own size field (the
// u32 at its offset 4) how long it is. Images lie back to back, so a size
// field that runs past the file is a fault of the image, which the reader
// reports (the size check) on the bytes up to the file's end.

#include "units/DcuReader.h"
#include "util/ByteView.h"
#include "util/Result.h"

#include <cstdint>

namespace quillon {

// The bytes of the image at offset: as many as its size field says, or up
// to the end of file when it says more. Fails (Malformed, at offset) when
// the image's magic and size field do not lie inside the file.
Result<ByteView> dcuImageAt(ByteView file, uint64_t offset);

// The image at offset, read as a unit inside a package; the problem's
// offset, when there is one, counts from the start of the file.
Result<DcuUnit> readDcuImage(ByteView file, uint64_t offset);

} // namespace quillon
