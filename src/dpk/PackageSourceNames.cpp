/*
 * Turns file names and stored names into the package names and library suffixes that a package
 * source writes. Callers supply the names already read; the only outside source is the lookup
 * passed to requiredPackageName, and its answer wins over anything cut from the file name.
 * Prefixes, suffixes and extensions are compared ignoring ASCII case, while the pieces returned
 * keep the spelling of the input they were cut from.
 */
#include "dpk/PackageSourceNames.h"

#include "package/CompilerVersion.h"
#include "util/AsciiText.h"

namespace quillon {

namespace {

bool startsIgnoringCase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && sameAsciiIgnoringCase(s.substr(0, prefix.size()), prefix);
}

bool endsIgnoringCase(std::string_view s, std::string_view suffix)
{
    return s.size() >= suffix.size() && sameAsciiIgnoringCase(s.substr(s.size() - suffix.size()), suffix);
}

} // namespace

PackageLineName packageLineName(std::string_view fileBaseName, const std::optional<std::string>& ownName,
                                std::string_view mainUnit)
{
    if (ownName && !ownName->empty()) {
        PackageLineName line{*ownName, {}};
        // The base name must be longer than the own name: base "vcl" with own name "vcl" leaves
        // the suffix empty, and so does a base name that does not start with the own name.
        if (fileBaseName.size() > ownName->size() && startsIgnoringCase(fileBaseName, *ownName))
            line.libSuffix = std::string(fileBaseName.substr(ownName->size()));
        return line;
    }
    if (!mainUnit.empty() && sameAsciiIgnoringCase(mainUnit, fileBaseName))
        return {std::string(mainUnit), {}};
    return {std::string(fileBaseName), {}};
}

namespace {

std::string_view withoutExtensionAndSuffix(std::string_view name, std::string_view libSuffix)
{
    constexpr std::string_view extension = ".bpl";
    if (name.size() > extension.size() && endsIgnoringCase(name, extension))
        name.remove_suffix(extension.size());
    // This runs after the extension is gone, since the suffix stands before it: "rtl70.bpl"
    // becomes "rtl70", then "rtl". A name equal to the suffix stays whole, so the result is not
    // cut to nothing.
    if (!libSuffix.empty() && name.size() > libSuffix.size() && endsIgnoringCase(name, libSuffix))
        name.remove_suffix(libSuffix.size());
    return name;
}

} // namespace

std::string requiredPackageName(std::string_view required, std::string_view libSuffix, const OwnNameLookup& lookup)
{
    constexpr std::string_view extension = ".bpl";
    if (!endsIgnoringCase(required, extension) || required.size() == extension.size())
        return std::string(required);
    // Calling an empty std::function throws, so a caller without a lookup falls through to the
    // name rules.
    if (lookup) {
        if (auto own = lookup(required); own && !own->empty())
            return *own;
    }
    // Only the vendor's packages are known to carry the suffix; any other
    // name's digits may be part of the name (VCLLUP60.bpl is package
    // VCLLUP60), so it stays whole.
    const std::string_view stem = withoutExtensionAndSuffix(required, libSuffix);
    if (isVendorPackage(stem))
        return std::string(stem);
    return std::string(withoutExtensionAndSuffix(required, {}));
}

std::string storedRequiredPackageName(std::string_view stored, std::string_view libSuffix)
{
    return std::string(withoutExtensionAndSuffix(stored, libSuffix));
}

std::string libSuffixOfLibrary(std::string_view libraryFileName, std::string_view packageName)
{
    std::string_view base = libraryFileName;
    if (const size_t slash = base.find_last_of("/\\"); slash != std::string_view::npos)
        base.remove_prefix(slash + 1);
    if (const size_t dot = base.find_last_of('.'); dot != std::string_view::npos && dot > 0) {
        // The extension has to be tested before the next line cuts it off.
        const bool sharedObject = sameAsciiIgnoringCase(base.substr(dot), ".so");
        base = base.substr(0, dot);
        // Kylix names its package libraries bpl<name>.so.
        if (sharedObject && base.size() > 3 && startsIgnoringCase(base, "bpl"))
            base.remove_prefix(3);
    }
    if (packageName.empty() || base.size() <= packageName.size() || !startsIgnoringCase(base, packageName))
        return {};
    return std::string(base.substr(packageName.size()));
}

} // namespace quillon
