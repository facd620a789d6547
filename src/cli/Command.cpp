/*
 * Turns a failed package load into a thrown Error, so callers need no check of their own.
 */
#include "cli/Command.h"

#include "util/Error.h"

namespace quillon::cli {

std::shared_ptr<const LoadedPackage> loadPackage(const std::string& path)
{
    auto loaded = LoadedPackage::create(path);
    if (!loaded)
        throw Error(loaded.failure());
    return std::move(*loaded);
}

} // namespace quillon::cli
