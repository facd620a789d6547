/*
 * Lists a package's units without its main unit and SysInit, and decides whether its export names
 * are read as mangled.
 */
#include "package/ExportNames.h"

#include "package/LoadedPackage.h"
#include "package/SortedTextList.h"
#include "util/AsciiText.h"

namespace quillon {

NameListing listPureUnits(const std::vector<ContainedUnit>& containedUnits, NameEncoding encoding)
{
    NameListing out;
    for (const ContainedUnit& u : containedUnits) {
        if (hasFlag(u.flags, UnitFlag::Main))
            continue;
        if (sameAsciiIgnoringCase(u.name, "SysInit"))
            continue;
        out.items.push_back(NameItem{nameBytesText(u.name, encoding), u.name});
    }
    sortAsAdded(out.items);
    // Counted after the filter, so the panel agrees with the items listed.
    out.panelText = unitCountText(out.items.size());
    return out;
}

bool readsMangledNames(const LoadedPackage& package)
{
    // A known version settles it alone: 30 gives false even when an own name exists.
    if (const std::optional<CompilerVersion>& compiler = package.compiler())
        return compiler->number >= 40;
    return package.ownName().has_value();
}

} // namespace quillon
