/*
 * Takes a symbol name apart into a type and, for method tables, its unit. A leading '@' sends the
 * name through splitMangledName; other names are cut at dots and '@' here. parseVmtName returns
 * nothing for a name that does not fit, while typeNameOfImport falls back to the name it was
 * given.
 */
#include "classes/VmtExportName.h"

#include "names/MangledName.h"

namespace quillon::classes {

std::optional<VmtName> parseVmtName(std::string_view exportName)
{
    if (exportName.starts_with('@')) {
        const MangledName m = splitMangledName(exportName);
        if (m.scheme != MangledScheme::Borland || m.kind != MangledKind::VirtualTable || m.segmentCount < 2)
            return std::nullopt;
        VmtName out;
        out.name = std::string(m.segments().back());
        // The last segment is the class and those before it form the unit: System, Classes,
        // TComponent gives "System.Classes".
        for (size_t i = 0; i + 1 < m.segmentCount; ++i) {
            if (i)
                out.unit += '.';
            out.unit += m.segments()[i];
        }
        return out;
    }
    const size_t dots = exportName.find("..");
    if (dots == std::string_view::npos || dots == 0)
        return std::nullopt;
    const std::string_view rest = exportName.substr(dots + 2);
    // Without an '@' find returns npos, so the class runs to the end.
    const std::string_view cls = rest.substr(0, rest.find('@'));
    if (cls.empty() || cls.find('.') != std::string_view::npos ||
        exportName.substr(0, dots).find('@') != std::string_view::npos)
        return std::nullopt;
    return VmtName{std::string(cls), std::string(exportName.substr(0, dots))};
}

std::string typeNameOfImport(std::string_view importName)
{
    if (importName.starts_with('@')) {
        const MangledName m = splitMangledName(importName);
        if (m.scheme == MangledScheme::Borland && m.kind == MangledKind::TypeInfo && m.segmentCount > 0)
            return std::string(m.segments().back());
        return std::string(importName);
    }
    // Delphi 3: "Unit.Type@HASH".
    std::string_view name = importName.substr(0, importName.find('@'));
    if (const size_t dot = name.rfind('.'); dot != std::string_view::npos)
        name = name.substr(dot + 1);
    // "Unit.@HASH" leaves no type, so the whole import name is returned.
    return name.empty() ? std::string(importName) : std::string(name);
}

} // namespace quillon::classes
