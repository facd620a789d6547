/*
 * Reads a compiled package in two steps: its reader gives the unit table, then the file is opened
 * again for the raw bytes.
 */
#include "cli/PackageImages.h"

#include "dpk/CompiledPackageFile.h"
#include "util/Error.h"
#include "util/PathText.h"

namespace quillon::cli {

PackageImages readPackageImages(const std::string& path)
{
    Result<DcpContents> contents = readCompiledPackage(path);
    if (!contents)
        throw Error(withCompiledPackageMessage(contents.failure()));
    // Checked before the second opening, so a package without usable unit positions fails early.
    if (contents->version < 4)
        throw Error(Failure(ErrorKind::Unsupported,
                            std::string(extractFileName(path)) +
                                " is a compiled package of the first form, whose unit records do not tell where "
                                "its compiled units lie")
                        .inFile(path));
    auto file = WholeFile::open(path);
    if (!file)
        throw Error(Failure(ErrorKind::FileAccess, "Cannot open file " + path).inFile(path));
    // The result owns the open file and must outlive the views from bytes().
    return {std::move(*file), std::move(*contents)};
}

} // namespace quillon::cli
