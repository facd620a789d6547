#pragma once
// The common start of the commands that list what a package's resources
// hold (resources, strings): the arguments [--json] FILE, the package
// loaded as the window loads it, and its resource directory read.

#include "package/LoadedPackage.h"
#include "resources/ResourceDirectory.h"

#include <memory>
#include <string>
#include <vector>

namespace quillon::cli {

// The resource directory of package; a failure ends the command (thrown
// as quillon::Error, which main prints).
std::vector<ResourceEntry> resourcesOf(const LoadedPackage& package);

struct ResourceListing {
    // Throws UsageError for wrong arguments, quillon::Error when the file or
    // its resources cannot be read.
    explicit ResourceListing(const std::vector<std::string>& args);

    bool json = false;
    std::shared_ptr<const LoadedPackage> package;
    std::vector<ResourceEntry> resources;
};

} // namespace quillon::cli
