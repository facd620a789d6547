#pragma once
// UTF-16 text stored in resources (names, version strings, string tables)
// as UTF-8. A lone surrogate becomes U+FFFD.

#include "util/ByteView.h"

#include <string>

namespace quillon {

// units: little-endian UTF-16 code units, any alignment; an odd last byte
// is ignored.
std::string utf16BytesToUtf8(ByteView units);

} // namespace quillon
