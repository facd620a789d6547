/*
 * Translates package and unit flag bits into caption lists and a one-line summary.
 */
#include "package/PackageFacts.h"

#include "util/AsciiText.h"

namespace quillon {

std::vector<std::string> packageFlagCaptions(uint32_t flags)
{
    std::vector<std::string> out;
    if (flags & PackageFlag::DesignOnly)
        out.push_back("Design");
    if (flags & PackageFlag::RunOnly)
        out.push_back("Run-Time");
    // One of the two rebuild captions is always added. Design and Run-Time are tested separately,
    // so both, one or neither may come before it.
    out.push_back(flags & PackageFlag::NeverBuild ? kRebuildNeverCaption : kRebuildAlwaysCaption);
    // EXE is the case where every bit of the module type mask is clear, so it is tested with the
    // whole mask.
    if (!(flags & PackageFlag::ModuleTypeMask))
        out.push_back("EXE");
    if (flags & PackageFlag::PackageModule)
        out.push_back("Package DLL");
    if (flags & PackageFlag::LibraryModule)
        out.push_back("Library DLL");
    return out;
}

std::string laterFlagsText(uint32_t flags)
{
    std::string text =
        std::string("producer ") + producerText(producerOf(flags)) + ", consumer " + consumerText(consumerOf(flags));
    if (flags & PackageFlag::NoDuplicateCheck)
        text += ", no duplicate-unit check";
    if (const uint32_t other = otherFlagsOf(flags))
        text += ", other bits $" + hexText(other, 8);
    return text;
}

std::vector<std::string> unitFlagCaptions(uint8_t unitFlags)
{
    // Indexed by UnitFlag value: the order must follow that enum, and the loop below needs a
    // caption for each value under UnitFlagCount.
    static const char* const captions[] = {"Main Unit",    "Package Unit (DPK)", "Weak Unit",
                                           "OrgWeak Unit", "Implicit Unit",      "WeakPackage Unit"};
    const UnitFlagSet set = unitFlagSetFromByte(unitFlags);
    std::vector<std::string> out;
    for (int i = 0; i < UnitFlagCount; ++i)
        if (hasFlag(set, UnitFlag(i)))
            out.push_back(captions[i]);
    return out;
}

} // namespace quillon
