/*
 * Compares two loaded builds of a package and fills one PackageComparison, part by part, from
 * facts, required names, units and exports. Required and unit names are matched by their decoded,
 * case-folded text, while export names are matched byte for byte. Exports take two steps: names
 * found on both sides drop out first, then the rest are grouped by owner and member, so that a
 * removed and an added name of one member become a changed pair. The parts do not depend on each
 * other; each writes its own lists.
 */
#include "deps/PackageComparison.h"

#include "names/MangledName.h"
#include "package/ExportText.h"
#include "util/AsciiText.h"

#include <QString>

#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace quillon {

namespace {

// A key for matching only, not for display. The bytes are decoded by the package's own name rule
// before folding, so names match even when the two builds store them in different encodings.
std::string folded(const LoadedPackage& package, std::string_view bytes)
{
    return package.nameText(bytes).toCaseFolded().toStdString();
}

std::string text(const LoadedPackage& package, std::string_view bytes)
{
    return package.nameText(bytes).toStdString();
}

void compareFacts(const LoadedPackage& a, const LoadedPackage& b, std::vector<FactChange>& out)
{
    // Equal values leave no entry, so an empty list means that no fact differs. A missing value is
    // compared through its placeholder text: two packages without an own name are equal here.
    const auto add = [&](const char* fact, std::string oldValue, std::string newValue) {
        if (oldValue != newValue)
            out.push_back({fact, std::move(oldValue), std::move(newValue)});
    };
    const auto compiler = [](const LoadedPackage& p) { return p.compiler() ? p.compiler()->text : "unknown"; };
    const auto ownName = [](const LoadedPackage& p) {
        return p.ownName() ? text(p, *p.ownName()) : std::string("(none)");
    };
    add("compiler", compiler(a), compiler(b));
    add("platform", platformText(a.platform()), platformText(b.platform()));
    add("flags", "$" + hexText(a.flags(), 8), "$" + hexText(b.flags(), 8));
    add("description", a.descriptionText(), b.descriptionText());
    add("own name", ownName(a), ownName(b));
}

// The names of `from` whose folded form is not among `other`'s, as text.
void namesNotIn(const LoadedPackage& from, const std::vector<std::string>& names, const LoadedPackage& other,
                const std::vector<std::string>& otherNames, std::vector<std::string>& out)
{
    // Each list is decoded by the package it came from, so names and from must belong together, as
    // must otherNames and other. A name repeated in names is reported each time.
    std::unordered_set<std::string> keys;
    for (const std::string& n : otherNames)
        keys.insert(folded(other, n));
    for (const std::string& n : names)
        if (!keys.count(folded(from, n)))
            out.push_back(text(from, n));
}

void compareUnits(const LoadedPackage& a, const LoadedPackage& b, PackageComparison& out)
{
    // A damaged table may name a unit twice: the k-th time in the new build
    // is compared with the k-th time in the old one.
    std::unordered_map<std::string, std::vector<const LoadedUnit*>> oldUnits;
    // Each vector follows the old table's order, so index k is the k-th time the old build names
    // that unit.
    for (const LoadedUnit& u : a.containedUnits())
        oldUnits[folded(a, u.name)].push_back(&u);
    // A running number during the first loop; after it, how often the new build names each unit,
    // which the removal loop below relies on.
    std::unordered_map<std::string, size_t> seen;
    for (const LoadedUnit& u : b.containedUnits()) {
        std::string key = folded(b, u.name);
        const size_t k = seen[key]++;
        const auto it = oldUnits.find(key);
        // With a unit named twice in the old build and three times in the new one, k is 0, 1 and
        // 2: the first two compare flags and the third counts as added.
        if (it == oldUnits.end() || k >= it->second.size())
            out.unitsAdded.push_back(text(b, u.name));
        else if (it->second[k]->flags != u.flags)
            out.unitFlagsChanged.push_back({text(b, u.name), it->second[k]->flags, u.flags});
    }
    std::unordered_map<std::string, size_t> kept;
    for (const LoadedUnit& u : a.containedUnits()) {
        const std::string key = folded(a, u.name);
        const auto it = seen.find(key);
        // The mirror case: three times in the old build and once in the new one gives 0, 1 and 2
        // against a total of 1, so the second and third are reported as removed.
        if (it == seen.end() || kept[key]++ >= it->second)
            out.unitsRemoved.push_back(text(a, u.name));
    }
}

// The result holds views, not copies, so the package must stay loaded while they are used.
// Repeated names are kept here and count towards the export totals.
std::vector<std::string_view> exportNames(const LoadedPackage& package)
{
    const PackageImage& module = package.module();
    std::vector<std::string_view> names;
    names.reserve(module.exportCount());
    for (uint32_t i = 0; i < module.exportCount(); ++i)
        names.push_back(module.exportName(i));
    return names;
}

// The names of `names` that `other` lacks, in byte order.
std::vector<std::string_view> onlyIn(const std::vector<std::string_view>& names,
                                     const std::vector<std::string_view>& other)
{
    const std::unordered_set<std::string_view> others(other.begin(), other.end());
    std::vector<std::string_view> out;
    for (std::string_view n : names)
        if (!others.count(n))
            out.push_back(n);
    // Sorting must come first, since unique() drops only neighbouring repeats. A name exported
    // twice is thus listed once.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// What a changed signature keeps: the owner's qualified name and the member;
// empty for a name without a signature (a plain name, a variable, type
// information, a virtual table), which is compared as it is.
std::string memberKey(std::string_view name)
{
    const MangledName m = splitMangledName(name);
    if (!m.isMangled() || m.signature.empty())
        return {};
    // The leading letter keeps names of different mangling schemes from pairing, and makes the key
    // of a mangled name with a signature never empty, so that empty can mean "compare as it is".
    // The signature is not part of the key: overloads of one member share it.
    std::string key(1, m.scheme == MangledScheme::Itanium ? 'I' : 'B');
    for (std::string_view s : m.segments()) {
        // The zero byte marks where a segment ends. Without it the segments "AB", "C" and "A",
        // "BC" would give the same key.
        key += s;
        key += '\0';
    }
    key += m.member;
    return key;
}

ComparedExport compared(const LoadedPackage& package, std::string_view name)
{
    ComparedExport e;
    e.name = text(package, name);
    // The raw bytes are demangled and only the result is decoded. When there is no declaration,
    // the field stays empty.
    if (const auto declaration = demangle(name))
        e.declaration = text(package, *declaration);
    return e;
}

void compareExports(const LoadedPackage& a, const LoadedPackage& b, PackageComparison& out)
{
    const std::vector<std::string_view> oldNames = exportNames(a);
    const std::vector<std::string_view> newNames = exportNames(b);
    out.oldExportCount = oldNames.size();
    out.newExportCount = newNames.size();
    const std::vector<std::string_view> removed = onlyIn(oldNames, newNames);
    const std::vector<std::string_view> added = onlyIn(newNames, oldNames);

    // The names of one member on both sides, in byte order, are paired.
    std::map<std::string, std::pair<std::vector<std::string_view>, std::vector<std::string_view>>> members;
    std::vector<std::string_view> removedAsIs, addedAsIs;
    for (std::string_view n : removed) {
        std::string key = memberKey(n);
        if (key.empty())
            removedAsIs.push_back(n);
        else
            members[std::move(key)].first.push_back(n);
    }
    for (std::string_view n : added) {
        std::string key = memberKey(n);
        if (key.empty())
            addedAsIs.push_back(n);
        else
            members[std::move(key)].second.push_back(n);
    }
    std::vector<std::pair<std::string_view, std::string_view>> changed;
    for (auto& [key, sides] : members) {
        const auto& [before, after] = sides;
        // With three old names and two new ones of a member, two pairs are changed and the third
        // old name is removed. A member found on one side only has no pairs, and all its names
        // move on as removed or added.
        const size_t pairs = std::min(before.size(), after.size());
        for (size_t i = 0; i < pairs; ++i)
            changed.emplace_back(before[i], after[i]);
        removedAsIs.insert(removedAsIs.end(), before.begin() + static_cast<std::ptrdiff_t>(pairs), before.end());
        addedAsIs.insert(addedAsIs.end(), after.begin() + static_cast<std::ptrdiff_t>(pairs), after.end());
    }
    // The leftovers were appended member by member behind the plain names, so the byte order has
    // to be restored. Changed pairs sort by the old name, then by the new one.
    std::sort(removedAsIs.begin(), removedAsIs.end());
    std::sort(addedAsIs.begin(), addedAsIs.end());
    std::sort(changed.begin(), changed.end());
    for (std::string_view n : removedAsIs)
        out.exportsRemoved.push_back(compared(a, n));
    for (std::string_view n : addedAsIs)
        out.exportsAdded.push_back(compared(b, n));
    for (const auto& [before, after] : changed)
        out.exportsChanged.push_back({compared(a, before), compared(b, after)});
}

// Only 1 takes the singular; 0 gives "0 exports removed".
std::string counted(size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

bool PackageComparison::identical() const
{
    // The two export totals take no part: they count repeated names, which the lists do not show.
    return facts.empty() && requiredAdded.empty() && requiredRemoved.empty() && unitsAdded.empty() &&
           unitsRemoved.empty() && unitFlagsChanged.empty() && exportsRemoved.empty() && exportsAdded.empty() &&
           exportsChanged.empty();
}

PackageComparison comparePackages(const LoadedPackage& oldPackage, const LoadedPackage& newPackage)
{
    PackageComparison out;
    compareFacts(oldPackage, newPackage, out.facts);
    // One helper serves both directions: names of the new build missing from the old one are
    // added, and with the roles swapped they are removed.
    namesNotIn(newPackage, newPackage.requiredPackages(), oldPackage, oldPackage.requiredPackages(), out.requiredAdded);
    namesNotIn(oldPackage, oldPackage.requiredPackages(), newPackage, newPackage.requiredPackages(),
               out.requiredRemoved);
    compareUnits(oldPackage, newPackage, out);
    compareExports(oldPackage, newPackage, out);
    return out;
}

std::string comparisonSummary(const PackageComparison& c)
{
    return counted(c.exportsRemoved.size(), "export removed", "exports removed") + ", " +
           std::to_string(c.exportsAdded.size()) + " added, " + std::to_string(c.exportsChanged.size()) + " changed; " +
           counted(c.unitsAdded.size(), "unit added", "units added") + ", " + std::to_string(c.unitsRemoved.size()) +
           " removed; " + counted(c.facts.size(), "fact changed", "facts changed");
}

} // namespace quillon
