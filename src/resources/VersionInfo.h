#pragma once
// Every VERSION resource of a module, read with the version information
// reader (platform/VersionInfoTree.h), and the file version in one line.

#include "platform/PeImage.h"
#include "platform/VersionInfoTree.h"
#include "resources/ResourceDirectory.h"
#include "util/Result.h"

#include <string>
#include <vector>

namespace quillon {

// One VERSION resource of a module with what it holds.
struct VersionResource {
    const ResourceEntry* entry = nullptr;
    Result<VersionInfo> info = Failure(ErrorKind::NotFound, "No version information");
};

// Every VERSION resource of the list, in stored order (a package may carry
// one per language).
std::vector<VersionResource> readVersionResources(const std::vector<ResourceEntry>& resources);

// The file version in one line: the fixed part's, then the first string
// table's FileVersion when that says something else ("1.1.0.0 (FileVersion
// 1.0)"), or that string alone when there is no fixed part.
std::string fileVersionSummary(const VersionInfo& info);

// The file version of a module for a tool tip or an info line: the summary
// of each VERSION resource, joined with "; "; empty when the module has
// none that reads.
std::string moduleFileVersionText(const PeImage& image);

} // namespace quillon
