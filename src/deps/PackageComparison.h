#pragma once
// Two builds of a package compared: what a package built against the old
// build finds changed in the new one.
//
//   facts      the compiler, platform, package flags, description and own
//              name, each that differs, as text
//   requires   required packages added and removed (names compared
//              ignoring letter case)
//   contains   contained units added and removed (ignoring letter case) and
//              units whose flags changed
//   exports    names only the old build exports (removed), only the new one
//              (added), and changed: a mangled name whose unit, class and
//              member are in both builds but whose signature differs (the
//              old and new names of one member paired in name order; those
//              left over count as removed or added). A name that is not
//              mangled is compared as it is.
//
// A package built against the old build loads with the new one when no
// export was removed or changed and no unit was removed (keepsOld()).
// Texts are UTF-8, names and declarations decoded by each package's own
// name rule; lists are in byte order of the names (the export table's
// order), units in the old or new table's order.

#include "package/LoadedPackage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillon {

struct FactChange {
    std::string fact; // "compiler", "platform", "flags", "description", "own name"
    std::string oldValue;
    std::string newValue;
};

struct UnitFlagChange {
    std::string unit; // as the new build spells it
    uint8_t oldFlags = 0;
    uint8_t newFlags = 0;
};

struct ComparedExport {
    std::string name;        // the raw export name
    std::string declaration; // of a mangled name; empty for other names
};

struct ChangedExport {
    ComparedExport oldExport;
    ComparedExport newExport;
};

struct PackageComparison {
    std::vector<FactChange> facts;
    std::vector<std::string> requiredAdded;
    std::vector<std::string> requiredRemoved;
    std::vector<std::string> unitsAdded;
    std::vector<std::string> unitsRemoved;
    std::vector<UnitFlagChange> unitFlagsChanged;
    std::vector<ComparedExport> exportsRemoved;
    std::vector<ComparedExport> exportsAdded;
    std::vector<ChangedExport> exportsChanged;
    size_t oldExportCount = 0;
    size_t newExportCount = 0;

    // Whether a package built against the old build still loads with the
    // new one: no export removed or changed, no unit removed.
    bool keepsOld() const { return exportsRemoved.empty() && exportsChanged.empty() && unitsRemoved.empty(); }
    bool identical() const;
};

PackageComparison comparePackages(const LoadedPackage& oldPackage, const LoadedPackage& newPackage);

// The summary line: "3 exports removed, 1 added, 2 changed; 1 unit added,
// 0 removed; 2 facts changed".
std::string comparisonSummary(const PackageComparison& comparison);

} // namespace quillon
