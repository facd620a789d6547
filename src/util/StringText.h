#pragma once
// String helpers of the package source writer and the compiled package
// reader: quoting for Pascal string literals and the two ways names are
// stored in a compiled package (zero-terminated, and counted with an early
// zero allowed).

#include "util/ByteStream.h"

#include <string>
#include <string_view>

namespace quillon {

// A copy of s in which every single quote stands twice. No quotes are put
// around the result and nothing else changes.
std::string escapeQuotes(std::string_view s);

// Reads bytes from the stream's position up to the first zero byte, which is
// consumed but not part of the result. When the bytes end first, the result
// holds what was there and stream.ended() is true.
std::string readZString(ByteStream& stream);

// Reads at most count bytes the same way: a zero byte ends the string early
// and counts as one of the bytes read. A count of 0 or less reads nothing.
// When the bytes end before count bytes or a zero byte were read, the
// result holds what was there and stream.ended() is true.
std::string readCountedString(ByteStream& stream, int count);

} // namespace quillon
