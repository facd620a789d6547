#pragma once
// The names a package source needs so that the compiler of the package's
// version accepts it: the name in the package line with its library suffix,
// and the required packages as package names rather than file names.
//
// From Delphi 4 on a package's file name is its name plus a library suffix
// (vcl70.bpl is package vcl with {$LIBSUFFIX '70'}), its table names the
// package itself after the contained units, and the required packages are
// stored as file names (rtl70.bpl). Delphi 3 stores bare package names
// (vcl30) and no name of its own; those pass through unchanged.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

struct PackageLineName {
    std::string name;      // for "package <name>;"
    std::string libSuffix; // for {$LIBSUFFIX '<suffix>'}; empty: no such line
};

// fileBaseName: the package file's name without folder and extension.
// ownName: the package's own name from its table, when it has one.
// mainUnit: the name of the contained unit marked as main unit (may be empty).
// The own name wins, with the rest of the file's base name as library suffix
// when the base name starts with it; else the main unit's spelling when it
// is the base name but for letter case (MD3PACK.DPL holding Md3Pack); else
// the base name itself.
PackageLineName packageLineName(std::string_view fileBaseName, const std::optional<std::string>& ownName,
                                std::string_view mainUnit);

// Gives the own name of a required package file (such as "rtl70.bpl") found
// where the loader would look for it, or nullopt when it is not found or
// has none.
using OwnNameLookup = std::function<std::optional<std::string>(std::string_view fileName)>;

// The name under which a package source requires the entry `required`. A
// file name ending in ".bpl" is looked up and named by the found package's
// own name; when it is not found, ".bpl" goes, and so does a trailing
// library suffix equal to libSuffix (the requiring package's own, or its
// compiler's version number) when what is left names one of the vendor's
// packages (dbrtl70.bpl with suffix 70 gives dbrtl, VCLLUP60.bpl with
// suffix 60 gives VCLLUP60). Other entries are package names already.
std::string requiredPackageName(std::string_view required, std::string_view libSuffix, const OwnNameLookup& lookup);

// The library suffix of a compiled package's own library file (as a later
// compiled package names it: "DemoCtl70.bpl", or Kylix's "bplDemoCtl70.so")
// for the package packageName: what follows the package name in the file's
// base name, ignoring case; empty when the base name does not start with it.
std::string libSuffixOfLibrary(std::string_view libraryFileName, std::string_view packageName);

// A required name as a later compiled package stores it, as a package name:
// a ".bpl" extension goes, and so does a trailing libSuffix.
std::string storedRequiredPackageName(std::string_view stored, std::string_view libSuffix);

} // namespace quillon
