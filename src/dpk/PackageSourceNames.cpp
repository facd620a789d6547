#include "dpk/PackageSourceNames.h"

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
        if (fileBaseName.size() > ownName->size() && startsIgnoringCase(fileBaseName, *ownName))
            line.libSuffix = std::string(fileBaseName.substr(ownName->size()));
        return line;
    }
    if (!mainUnit.empty() && sameAsciiIgnoringCase(mainUnit, fileBaseName))
        return {std::string(mainUnit), {}};
    return {std::string(fileBaseName), {}};
}

std::string requiredPackageName(std::string_view required, std::string_view libSuffix, const OwnNameLookup& lookup)
{
    constexpr std::string_view extension = ".bpl";
    if (!endsIgnoringCase(required, extension) || required.size() == extension.size())
        return std::string(required);
    if (lookup) {
        if (auto own = lookup(required); own && !own->empty())
            return *own;
    }
    std::string_view name = required.substr(0, required.size() - extension.size());
    if (!libSuffix.empty() && name.size() > libSuffix.size() && endsIgnoringCase(name, libSuffix))
        name.remove_suffix(libSuffix.size());
    return std::string(name);
}

} // namespace quillon
