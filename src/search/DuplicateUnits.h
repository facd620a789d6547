#pragma once
// The units that more than one package of a folder tree contains: what the
// IDE refuses when it loads the second of them ("package X already contains
// unit Y"), found before it does. `quillon-cli find --duplicate-units` feeds
// it the files of the folder search.
//
// Each file's package information table alone is read
// (search/PackageContent.h, readPackageUnits); a file that is no package is
// counted and left out. As in the dependency check (deps/), SysInit, which
// every package carries, and weak units (weak package units included),
// which may lie in many packages, are no duplicates. Unit names are
// compared whole, ignoring case. The same file reached twice (a link to it
// beside it) counts once.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillon {

struct DuplicateUnit {
    std::string unit;                  // as the first package holding it spells it
    std::vector<std::string> packages; // the paths, in the order added
};

class DuplicateUnitFinder {
public:
    // Reads the package at path; gives false (and counts it) when it is no
    // package.
    bool add(const std::string& path);

    // The units held by more than one package, ordered by name ignoring
    // case.
    std::vector<DuplicateUnit> duplicates() const;

    size_t packageCount() const { return m_packages; }
    size_t skippedCount() const { return m_skipped; }

private:
    std::vector<DuplicateUnit> m_units;                  // every unit seen
    std::unordered_map<std::string, size_t> m_unitIndex; // folded name -> m_units
    std::set<std::pair<uint64_t, uint64_t>> m_files;     // device, inode of the packages read
    size_t m_packages = 0;
    size_t m_skipped = 0;
};

} // namespace quillon
