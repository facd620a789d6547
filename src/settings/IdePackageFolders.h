#pragma once
// The folders where the IDE keeps packages, from its settings in a Wine
// prefix's registry.

#include "platform/WinePrefix.h"

#include <string>
#include <vector>

namespace quillon {

// The folders of the IDE's settings that hold packages: the package output
// folder, then the folder of each known package (registry order), mapped
// through the prefix's drives, each once; folders that cannot be mapped are
// left out, and so is a registry that cannot be read.
std::vector<std::string> idePackageFolders(const WinePrefix& prefix);

} // namespace quillon
