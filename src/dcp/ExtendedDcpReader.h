#pragma once
// The reader of the extended compiled package form ("PKX0", Delphi 2007 on);
// its layout is described in CompiledPackageReader.h.

#include "dcp/CompiledPackageReader.h"

#include <cstdint>

namespace quillon::dcp_detail {

// The first compiled-unit format whose names are UTF-8 (Delphi 2009).
constexpr uint8_t ExtendedUtf8Format = 0x14;
// The format of Delphi 2007, the oldest one the extended form holds.
constexpr uint8_t ExtendedFirstFormat = 0x12;

// "PKX1" (Delphi 11 on) stores the compiler's unit magic in the four bytes
// after its signature; everything after them is laid out as in "PKX0", the
// offsets counting from the start of the file.
constexpr uint64_t Pkx1MagicSize = 4;

// Reads an extended form ("PKX0" or "PKX1", as out.signature says) from the start of the stream into out (whose
// header is filled in here). Fails with the reason when the file is
// refused; out then holds parts of it and is to be dropped.
Status readExtendedForm(ByteStream& stream, DcpContents& out);

} // namespace quillon::dcp_detail
