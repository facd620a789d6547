/*
 * Collects the units of the packages it is given and lists those held by more than one. add
 * appends to m_units and finds a known unit again through m_unitIndex; duplicates then filters and
 * sorts what has gathered so far, so it may be called between additions.
 */
#include "search/DuplicateUnits.h"

#include "search/PackageContent.h"

#include <QString>

#include <algorithm>

#include <sys/stat.h>

namespace quillon {

namespace {

// The key two spellings of one unit name share.
std::string foldedUnitName(const std::string& name)
{
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toCaseFolded().toStdString();
}

} // namespace

bool DuplicateUnitFinder::add(const std::string& path)
{
    const auto package = readPackageUnits(path);
    if (!package) {
        ++m_skipped;
        return false;
    }
    struct stat st {};
    // The check comes after the read, so a file that is no package is counted as skipped each time
    // it is added. When stat fails, the file is treated as a new one.
    if (::stat(path.c_str(), &st) == 0 && !m_files.emplace(uint64_t(st.st_dev), uint64_t(st.st_ino)).second)
        return true; // this file was read under another name
    ++m_packages;
    for (const LoadedUnit& u : package->units) {
        if (hasFlag(u.flagSet(), UnitFlag::Weak) || sameUnitText(u.name, "SysInit"))
            continue;
        // The index stored for a new name is the size before the push_back below, which is where
        // the unit lands. Units are not removed, so stored indices stay valid.
        const auto [it, added] = m_unitIndex.try_emplace(foldedUnitName(u.name), m_units.size());
        if (added) {
            m_units.push_back({u.name, {path}});
            continue;
        }
        std::vector<std::string>& holders = m_units[it->second].packages;
        if (holders.back() != path) // a unit twice in one table counts once
            holders.push_back(path);
    }
    return true;
}

std::vector<DuplicateUnit> DuplicateUnitFinder::duplicates() const
{
    std::vector<std::pair<QString, const DuplicateUnit*>> found;
    for (const DuplicateUnit& u : m_units)
        if (u.packages.size() > 1)
            found.emplace_back(QString::fromUtf8(u.unit.data(), static_cast<qsizetype>(u.unit.size())).toCaseFolded(),
                               &u);
    // The folded names compare by UTF-16 code unit, not by the rules of a locale.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<DuplicateUnit> out;
    out.reserve(found.size());
    for (const auto& f : found)
        out.push_back(*f.second);
    return out;
}

} // namespace quillon
