#pragma once
// The dependency check: the whole set of packages that one package needs,
// found as the loader would find them, read statically, and the problems
// that would stop the set from loading.
//
// A required name becomes a file name: a name without an extension (the
// Delphi 3 form, "vcl30") gets ".dpl"; later names already are file names
// ("rtl70.bpl"). The file is looked up ignoring letter case in these places,
// in order, the first hit winning:
//   1. the root package's own folder (the loader searches the folder of the
//      module it was asked to load for the whole set, so one name maps to
//      one file for every package that requires it);
//   2. the extra folders the user gives, in the order given;
//   3. the Wine prefix's system folder for the root's platform (system32,
//      or syswow64 for a 32-bit package in a 64-bit prefix);
//   4. the IDE's package output folder, then the folders of the IDE's known
//      packages, in the registry's order.
// Each file is read once with LoadedPackage::create (never run); only its
// name lists, compiler and status are kept, the module is released at once.
//
// The packages come in depth-first order from the root, each required
// package in the order of its requirer's list; each package appears once.
// The problems come in a fixed order: missing and unreadable packages in
// package order, duplicate units in the order of their first holder's
// table, cycles in the order the walk meets them, and last the mixed
// compilers.

#include "package/CompilerVersion.h"
#include "package/LoadedPackage.h"
#include "platform/WinePrefix.h"
#include "util/Result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

enum class DependencyStatus : uint8_t { Found, Missing, Unreadable, NotAPackage };
// "found", "missing", "unreadable", "not a package".
const char* dependencyStatusText(DependencyStatus status);

struct DependencyPackage {
    // As the first requirer names it (UTF-8); the root by its file's base
    // name.
    std::string name;
    std::string file; // absolute path; empty when missing
    DependencyStatus status = DependencyStatus::Missing;
    std::string message; // the reader's message when unreadable or not a package
    std::optional<CompilerVersion> compiler;
    PackagePlatform platform = PackagePlatform::Win32;
    // The required names (UTF-8) in the package's list order, and the index
    // of the package each one leads to.
    std::vector<std::string> required;
    std::vector<size_t> requiredIndex;
    // The contained units, names in UTF-8, in table order.
    std::vector<LoadedUnit> units;
    // Who requires this package (indices, in package order); empty for the
    // root.
    std::vector<size_t> requiredBy;
};

struct DependencyProblem {
    enum class Kind : uint8_t { Missing, Unreadable, NotAPackage, DuplicateUnit, Cycle, MixedCompilers };
    Kind kind = Kind::Missing;
    // Missing, Unreadable, NotAPackage: the one package. DuplicateUnit: the
    // packages that contain the unit. Cycle: the packages in order, each
    // requiring the next and the last the first. MixedCompilers: every
    // package whose compiler is known.
    std::vector<size_t> packages;
    std::string unit;    // DuplicateUnit: the unit as its first holder spells it
    std::string message; // Unreadable, NotAPackage: the reader's message
};
// "missing", "unreadable", "not a package", "duplicate unit", "cycle",
// "mixed compilers".
const char* dependencyProblemText(DependencyProblem::Kind kind);

struct DependencyReport {
    std::string root;                        // absolute path of the root package
    std::vector<DependencyPackage> packages; // packages[0] is the root
    std::vector<DependencyProblem> problems;
    std::vector<std::string> places; // the folders searched, in order
    size_t filesOpened = 0;          // each file counts once
    bool cancelled = false;          // the walk stopped early; no problems were computed
};

// One problem as a line of text: "kind: what, who" ("missing: vcl70,
// required by App, Tools"). shown turns each package name, unit name and
// reader's message into the form the line's reader sees (the terminal's
// safe form, or the text unchanged); a message's CR LF line breaks become
// spaces first.
std::string dependencyProblemLine(const DependencyReport& report, const DependencyProblem& problem,
                                  const std::function<std::string(const std::string&)>& shown);

// Walks the tree of report's packages as the text and the window show it:
// depth first, each package's requirements in table order; a package is
// expanded where the walk first meets it, and a later meeting is visited as
// repeated, without its requirements. depth is 0 for the root.
void walkDependencyTree(const DependencyReport& report,
                        const std::function<void(size_t index, size_t depth, bool repeated)>& visit);

struct DependencySearch {
    std::vector<std::string> extraFolders; // searched after the root's folder
    // The prefix whose system folder and IDE settings are searched; none:
    // only the root's folder and the extra folders.
    std::optional<WinePrefix> prefix;
};

struct DependencyCallbacks {
    // After each file read: files read so far, packages known so far.
    std::function<void(size_t done, size_t known)> progress;
    // Asked before each required name is followed; true stops the walk.
    std::function<bool()> cancelled;
};

// The folders of the IDE's settings that hold packages: the package output
// folder, then the folder of each known package (registry order), mapped
// through the prefix's drives, each once; folders that cannot be mapped are
// left out, and so is a registry that cannot be read.
std::vector<std::string> idePackageFolders(const WinePrefix& prefix);

// The file name a required name is looked for under.
std::string requiredFileName(const std::string& requiredName);

// Resolves the set of rootFile. Fails with the reader's message when
// rootFile itself cannot be read as a package.
Result<DependencyReport> resolveDependencies(const std::string& rootFile, const DependencySearch& search,
                                             const DependencyCallbacks& callbacks = {});

// Resolves the set of a package read already: its snapshot is the root, and
// its file is not read again (what is shown stays what was loaded).
DependencyReport resolveDependencies(std::shared_ptr<const LoadedPackage> root, const DependencySearch& search,
                                     const DependencyCallbacks& callbacks = {});

} // namespace quillon
