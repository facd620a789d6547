#pragma once
// Everything the General Info page shows of a package, gathered through the
// same steps as the page's load (open, description, package information,
// export directory), for the command-line tool and scripts.

#include "package/TPackageModuleInfo.h"

#include <string>
#include <vector>

namespace quillon {

struct PackageFacts {
    std::string file;          // absolute path
    std::string description;   // ANSI bytes
    uint32_t flags = 0;
    std::vector<std::string> requires_;   // in the list's order: sorted ignoring case
    std::vector<PackageUnitEntry> contains;  // table order; names own their bytes below
    std::vector<std::string> unitNames;
};

// The captions of the package flag boxes that the page checks for flags,
// in the page's order.
std::vector<std::string> packageFlagCaptions(uint32_t flags);
// The captions of the unit flag boxes checked for a unit flags byte.
std::vector<std::string> unitFlagCaptions(uint8_t unitFlags);

// Loads fileName into module and reads its facts; throws quillon::Error with
// the page's messages.
PackageFacts readPackageFacts(TPackageModuleInfo& module, const std::string& fileName);

} // namespace quillon
