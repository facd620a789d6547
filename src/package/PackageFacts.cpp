#include "package/PackageFacts.h"

#include "util/Codepage.h"
#include "util/LocaleText.h"

#include <algorithm>

namespace quillon {

std::vector<std::string> packageFlagCaptions(uint32_t flags)
{
    std::vector<std::string> out;
    if (flags & PackageFlag::DesignOnly)
        out.push_back("Design");
    if (flags & PackageFlag::RunOnly)
        out.push_back("Run-Time");
    out.push_back(flags & PackageFlag::NeverBuild ? "Rebuild Never (Explicit)" : "Rebuild Always (Implicit)");
    if (!(flags & PackageFlag::ModuleTypeMask))
        out.push_back("EXE");
    if (flags & PackageFlag::PackageModule)
        out.push_back("Package DLL");
    if (flags & PackageFlag::LibraryModule)
        out.push_back("Library DLL");
    return out;
}

std::vector<std::string> unitFlagCaptions(uint8_t unitFlags)
{
    static const char* const captions[] = {"Main Unit",    "Package Unit (DPK)", "Weak Unit",
                                           "OrgWeak Unit", "Implicit Unit",      "WeakPackage Unit"};
    const UnitFlagSet set = unitFlagSetFromByte(unitFlags);
    std::vector<std::string> out;
    for (int i = 0; i < 6; ++i)
        if (hasElement(set, i))
            out.push_back(captions[i]);
    return out;
}

PackageFacts readPackageFacts(TPackageModuleInfo& module, const std::string& fileName)
{
    PackageFacts f;
    module.Open(fileName);
    f.file = module.ModuleFileName();
    f.description = module.GetDescription();
    module.ReadPackageInfo([&](std::string_view name, int nameType, uint8_t unitFlags) {
        if (nameType == NameTypeRequiredPackage) {
            // Added as the sorted list box adds: after equal names.
            const QString text = fromAnsi(name);
            auto at = std::upper_bound(f.requires_.begin(), f.requires_.end(), text,
                                       [](const QString& t, const std::string& item) {
                                           return compareTextIgnoringCase(t, fromAnsi(item)) < 0;
                                       });
            f.requires_.insert(at, std::string(name));
        } else {
            f.unitNames.emplace_back(name);
            f.contains.push_back({{}, unitFlags});
        }
    });
    for (size_t i = 0; i < f.contains.size(); ++i)
        f.contains[i].name = f.unitNames[i];
    f.flags = module.Flags;
    module.ReadExportDirectory();
    return f;
}

} // namespace quillon
