#pragma once
// The compiled units inside a compiled package (.dcp), as quillon-cli unit
// and units read them: the package's unit table from its reader, the
// images from the file's bytes.

#include "dcp/CompiledPackageReader.h"
#include "platform/WholeFile.h"
#include "util/ByteView.h"

#include <memory>
#include <string>

namespace quillon::cli {

struct PackageImages {
    std::unique_ptr<WholeFile> file;
    DcpContents contents;
    ByteView bytes() const { return {file->data(), file->size()}; }
};

// Reads the package at path; a file that cannot be read, is not a compiled
// package or is of a form whose unit table gives no images (the first form)
// ends the command (thrown as quillon::Error).
PackageImages readPackageImages(const std::string& path);

} // namespace quillon::cli
