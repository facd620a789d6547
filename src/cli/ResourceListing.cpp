/*
 * Does the shared opening steps in the constructor, so a finished ResourceListing holds a loaded
 * package and its resources.
 */
#include "cli/ResourceListing.h"

#include "cli/Arguments.h"
#include "cli/Command.h"
#include "util/Error.h"

namespace quillon::cli {

std::vector<ResourceEntry> resourcesOf(const LoadedPackage& package)
{
    auto resources = readResources(package.module().image());
    if (!resources)
        throw Error(std::move(resources.failure()));
    return std::move(*resources);
}

ResourceListing::ResourceListing(const std::vector<std::string>& args)
{
    const Arguments arguments(args, {{"--json"}, {}});
    json = arguments.has("--json");
    package = loadPackage(arguments.onlyFile());
    // Must come after the load, since the entries are read from the package's image.
    resources = resourcesOf(*package);
}

} // namespace quillon::cli
