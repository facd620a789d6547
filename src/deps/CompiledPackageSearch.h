#pragma once
// Where the compiled package (.dcp) of a loaded package is looked for, so
// that the window can show the interfaces of its units.
//
// A package's library is named after the package with a suffix the
// compiler adds ("Foo.bpl", "Foo.dpl", on Linux "bplFoo.so"); its compiled
// package is "Foo.dcp". A library suffix ({$LIBSUFFIX '70'}) is in the
// library's name only: "vcl70.bpl" has "vcl.dcp", which the package's own
// name (from its package information) tells. The file is looked up ignoring letter case in these
// places, in order, the first hit winning: the package's own folder, then
// the folders given (the IDE's DCP output folders, then the Dependencies
// page's folders, as the window passes them).

#include "platform/WinePrefix.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// "Foo.dcp" for "Foo.bpl", "Foo.dpl", "bplFoo.so" (any folder before it);
// an empty text for an empty name.
std::string compiledPackageFileName(std::string_view packageFile);

// The names the compiled package of packageFile may have: the one after
// its file name, then, when it differs (ignoring case), ownName + ".dcp".
std::vector<std::string> compiledPackageFileNames(std::string_view packageFile,
                                                  const std::optional<std::string>& ownName = std::nullopt);

// The path of the compiled package of packageFile (by either name, the
// file's first): its folder first, then folders in order; nullopt when
// none holds it.
std::optional<std::string> findCompiledPackage(std::string_view packageFile, const std::vector<std::string>& folders,
                                               const std::optional<std::string>& ownName = std::nullopt);

// The DCP output folders of every IDE of the prefix ("Package DCP Output",
// Delphi 3's "PackageDCPOutputDir"; each platform's of an IDE that keeps one
// per platform), resolved and mapped into the prefix, each once, those that
// are no folder left out. Reads the registry; writes nothing.
std::vector<std::string> ideDcpFolders(const WinePrefix& prefix);

} // namespace quillon
