/*
 * Reads a compiled package in two passes, first for its parsed contents and then as a whole file
 * whose bytes are kept beside them; either failure ends the call.
 */
#include "dpk/PackageUnitImages.h"

#include "dpk/CompiledPackageFile.h"

namespace quillon {

Result<PackageUnitImages> readPackageUnitImages(const std::string& path)
{
    Result<DcpContents> contents = readCompiledPackage(path);
    if (!contents)
        return withCompiledPackageMessage(std::move(contents.failure()));
    auto file = WholeFile::open(path);
    if (!file)
        return Failure(ErrorKind::FileAccess, "Cannot open file " + path).inFile(path);
    return PackageUnitImages{std::move(*file), std::move(*contents)};
}

} // namespace quillon
