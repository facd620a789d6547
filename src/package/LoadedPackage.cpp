#include "package/LoadedPackage.h"

#include "package/SortedTextList.h"
#include "util/Codepage.h"
#include "util/Error.h"

namespace quillon {

LoadedPackage::Attempt LoadedPackage::attempt(const std::string& path)
{
    std::shared_ptr<LoadedPackage> p(new LoadedPackage);
    Attempt out;
    Step step = Step::Open;
    try {
        p->m_module.Open(path);
        step = Step::Description;
        p->m_reached = step;
        p->m_description = p->m_module.GetDescription();
        step = Step::PackageInfo;
        p->m_reached = step;
        struct Required {
            QString text;
            std::string name;
        };
        std::vector<Required> required;
        std::vector<LoadedUnit> units;
        // The one place that puts the required packages in the list's
        // order: each added after the names equal to it, as the list adds.
        p->m_module.ReadPackageInfo([&](std::string_view name, int nameType, uint8_t unitFlags) {
            if (nameType == NameTypeRequiredPackage)
                sortedInsert(required, Required{fromAnsi(name), std::string(name)});
            else if (nameType == NameTypeContainedUnit)
                units.push_back({std::string(name), unitFlags});
        });
        p->m_required.reserve(required.size());
        for (Required& r : required)
            p->m_required.push_back(std::move(r.name));
        p->m_units = std::move(units);
        p->m_flags = p->m_module.Flags;
        step = Step::ExportDirectory;
        p->m_reached = step;
        p->m_module.ReadExportDirectory();
        p->m_complete = true;
    } catch (const Error& e) {
        out.failedStep = step;
        out.message = e.what();
        if (step != Step::Open)
            out.partial = std::move(p);
        return out;
    }
    out.package = std::move(p);
    return out;
}

Result<std::shared_ptr<const LoadedPackage>> LoadedPackage::create(const std::string& path)
{
    Attempt a = attempt(path);
    if (!a.package)
        return Failure{a.message};
    return std::move(a.package);
}

std::shared_ptr<const LoadedPackage> LoadedPackage::load(const std::string& path)
{
    auto r = create(path);
    if (!r)
        throw Error(r.error());
    return std::move(*r);
}

std::vector<ContainedUnit> containedUnitsOf(const LoadedPackage& package)
{
    std::vector<ContainedUnit> units;
    units.reserve(package.containedUnits().size());
    for (const LoadedUnit& u : package.containedUnits())
        units.push_back({u.name, u.flagSet()});
    return units;
}

} // namespace quillon
