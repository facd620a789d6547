#pragma once
// What the load check of a dependency set reads from each package: the
// names and ordinals it imports from each of its required packages, and the
// names and ordinals it exports.
//
// The loader of a package resolves every import of its import directory
// against the export table of the file it found for that module, by name
// (case matters) or by ordinal, and fails the whole load at the first one
// that is not there. A package imports from each required package it uses
// by that package's file name ("rtl70.bpl"); imports from other modules
// (kernel32.dll, user32.dll, ...) are not packages and are left out.
//
// Both are copied out of the module, so the module can be released at once;
// a package's export table is read once per check.

#include "package/ExportText.h"
#include "package/LoadedPackage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quillon {

// The imports of one package from one of its required packages.
struct RequiredImports {
    size_t required = 0; // the position of the package in the requirer's required list
    std::vector<std::string> names;
    std::vector<uint32_t> ordinals;
};

// Everything a package imports from the packages it requires, in import
// directory order. requiredNames are the required names as text (UTF-8), in
// the package's list order; an imported module matches one when its name
// is the name's file name (deps/PackageLocator.h), ignoring letter case.
// Fails with the reader's failure when the package requires packages and
// its import directory cannot be read: what it imports is then unknown.
struct PackageImports {
    NameEncoding encoding = NameEncoding::Ansi; // how its names are stored
    std::vector<RequiredImports> modules;
    size_t count() const;
};
Result<PackageImports> requiredImportsOf(const LoadedPackage& package, const std::vector<std::string>& requiredNames);

// The names and ordinals a package exports. An ordinal counts as exported
// when its address table slot is not zero, as the loader requires.
class ExportSet {
public:
    ExportSet() = default;
    explicit ExportSet(const PackageImage& module);
    ExportSet(ExportSet&&) noexcept = default;
    ExportSet& operator=(ExportSet&&) noexcept = default;
    ExportSet(const ExportSet&) = delete;
    ExportSet& operator=(const ExportSet&) = delete;

    bool hasName(std::string_view name) const { return m_names.count(name) != 0; }
    bool hasOrdinal(uint32_t ordinal) const;
    size_t nameCount() const { return m_names.size(); }

private:
    std::string m_text; // every name, one after the other; m_names views into it
    std::unordered_set<std::string_view> m_names;
    uint32_t m_base = 0;
    std::vector<bool> m_ordinals; // index = ordinal - base
};

} // namespace quillon
