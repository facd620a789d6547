#pragma once
// The reader of the first compiled package form (Delphi 3, and every file
// whose signature names no other form); its layout, and what this reader
// checks of it, are described in CompiledPackageReader.h.

#include "dcp/CompiledPackageReader.h"

namespace quillon::dcp_detail {

// Walks the first form from the start of the stream into out, checking
// each part of the layout before anything is taken from it. Fails (kind
// NotAPackage, at the offset the reason names first) for a file that
// breaks the layout or ends before it does; out then holds parts of it and
// is to be dropped.
Status readFirstForm(ByteStream& stream, DcpContents& out);

} // namespace quillon::dcp_detail
