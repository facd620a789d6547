#pragma once
// The dependency check: the whole set of packages that one package needs,
// found as the loader would find them (deps/PackageLocator.h), read
// statically, and the problems that would stop the set from loading.
//
// Each file is read once with LoadedPackage::attempt (never run); only its
// name lists, compiler and status are kept, with what the load check needs
// (deps/LoadCheck.h: its imports from its required packages and its export
// names), and the module is released at once.
//
// The packages come in depth-first order from the root, each required
// package in the order of its requirer's list; each package appears once.
// The problems come in a fixed order: missing and unreadable packages in
// package order, then the imports that a found required package does not
// export (per importer in package order), duplicate units in the order of
// their first holder's table, cycles in the order the walk meets them, and
// last the mixed compilers.

#include "deps/DependencyReport.h"
#include "deps/DependencyText.h"
#include "deps/PackageLocator.h"
#include "package/LoadedPackage.h"
#include "util/Result.h"

#include <functional>
#include <memory>
#include <string>

namespace quillon {

struct DependencyCallbacks {
    // After each file read: files read so far, packages known so far.
    std::function<void(size_t done, size_t known)> progress;
    // Asked before each required name is followed; true stops the walk.
    std::function<bool()> cancelled;
};

// Resolves the set of rootFile. Fails with the reader's failure when
// rootFile itself cannot be read as a package.
Result<DependencyReport> resolveDependencies(const std::string& rootFile, const DependencySearch& search,
                                             const DependencyCallbacks& callbacks = {});

// Resolves the set of a package read already: its snapshot is the root, and
// its file is not read again (what is shown stays what was loaded).
DependencyReport resolveDependencies(std::shared_ptr<const LoadedPackage> root, const DependencySearch& search,
                                     const DependencyCallbacks& callbacks = {});

} // namespace quillon
