#pragma once
// The reader of the counted compiled package forms ("PKG4" to "PKG9"); their
// layout is described in CompiledPackageReader.h.

#include "dcp/CompiledPackageReader.h"

namespace quillon::dcp_detail {

// Reads a counted form of the version (4 to 9) from the start of the
// stream into out. Fails with the reason when the file is refused; out then
// holds parts of it and is to be dropped.
Status readCountedForm(ByteStream& stream, int version, DcpContents& out);

} // namespace quillon::dcp_detail
