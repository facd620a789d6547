#pragma once
// The compiled units inside a compiled package (.dcp), as the command line
// and the window read them: the package's unit table from its reader, the
// images from the file's bytes (units/DcuImage.h reads one).

#include "dcp/CompiledPackageReader.h"
#include "platform/WholeFile.h"
#include "util/ByteView.h"
#include "util/Result.h"

#include <memory>
#include <string>

namespace quillon {

struct PackageUnitImages {
    std::unique_ptr<WholeFile> file;
    DcpContents contents;
    ByteView bytes() const { return {file->data(), file->size()}; }
};

// Reads the package at path. Fails, with the message the window shows, for
// a file that cannot be read or is not a compiled package.
Result<PackageUnitImages> readPackageUnitImages(const std::string& path);

} // namespace quillon
