#pragma once
// The captions the General Info page gives a package's flags and a unit's
// flags, for the command-line tool.

#include "package/PackageInfo.h"

#include <string>
#include <vector>

namespace quillon {

// The captions of the build option boxes, which also name the flag in text.
inline constexpr char kRebuildNeverCaption[] = "Rebuild Never (Explicit)";
inline constexpr char kRebuildAlwaysCaption[] = "Rebuild Always (Implicit)";

// The captions of the package flag boxes that the page checks for flags,
// in the page's order.
std::vector<std::string> packageFlagCaptions(uint32_t flags);
// The flags that the boxes do not show (Delphi 4 on), as one line:
// "producer Delphi, consumer compatibility, no duplicate-unit check,
// other bits $00300000" (the last two only when set).
std::string laterFlagsText(uint32_t flags);
// The captions of the unit flag boxes checked for a unit flags byte.
std::vector<std::string> unitFlagCaptions(uint8_t unitFlags);

} // namespace quillon
