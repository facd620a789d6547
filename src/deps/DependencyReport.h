#pragma once
// What a dependency check finds: the packages of the set, each with its
// status and name lists, and the problems that would stop the set from
// loading.

#include "package/CompilerVersion.h"
#include "package/LoadedPackage.h"
#include "util/Result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

enum class DependencyStatus : uint8_t { Found, Missing, Unreadable, NotAPackage };

struct DependencyPackage {
    // As the first requirer names it (UTF-8); the root by its file's base
    // name.
    std::string name;
    std::string file; // absolute path; empty when missing
    DependencyStatus status = DependencyStatus::Missing;
    Failure failure; // why the reader refused it, when unreadable or not a package
    std::optional<CompilerVersion> compiler;
    Platform platform = Platform::Win32;
    // The required names (UTF-8) in the package's list order, and the index
    // of the package each one leads to.
    std::vector<std::string> required;
    std::vector<size_t> requiredIndex;
    // The contained units, names in UTF-8, in table order.
    std::vector<LoadedUnit> units;
    // Who requires this package (indices, in package order); empty for the
    // root.
    std::vector<size_t> requiredBy;
    // How many names and ordinals that its requirers import this package
    // does not export (the missing export problems that name it as the
    // package).
    size_t missingExports = 0;
};

struct DependencyProblem {
    enum class Kind : uint8_t {
        Missing,
        Unreadable,
        NotAPackage,
        DuplicateUnit,
        Cycle,
        MixedCompilers,
        MissingExport,
        UnreadableImports, // a found package whose import directory cannot be read: its imports are unchecked
    };
    Kind kind = Kind::Missing;
    // Missing, Unreadable, NotAPackage, UnreadableImports: the one package. DuplicateUnit: the
    // packages that contain the unit. Cycle: the packages in order, each
    // requiring the next and the last the first. MixedCompilers: every
    // package whose compiler is known. MissingExport: the importing package,
    // then the required package that does not export the import.
    std::vector<size_t> packages;
    std::string unit; // DuplicateUnit: the unit as its first holder spells it
    Failure failure;  // Unreadable, NotAPackage, UnreadableImports: why the reader refused
    // MissingExport: the import by name (UTF-8, with the declaration of a
    // mangled name; empty for other names), or by ordinal.
    std::string name;
    std::string declaration;
    std::optional<uint32_t> ordinal;
};

struct DependencyReport {
    std::string root;                        // absolute path of the root package
    std::vector<DependencyPackage> packages; // packages[0] is the root
    std::vector<DependencyProblem> problems;
    std::vector<std::string> places; // the folders searched, in order
    size_t filesOpened = 0;          // each file counts once
    bool cancelled = false;          // the walk stopped early; no problems were computed
};

} // namespace quillon
