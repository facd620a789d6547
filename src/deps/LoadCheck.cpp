/*
 * Gathers the two sides of a load check: what a package imports from the packages it requires, and
 * what a package exports. The import side walks the import directory and keeps the modules whose
 * folded name equals the file name of a required one. The export side joins the names into one
 * text that a set of views looks into, and keeps one bit per slot of the address table.
 */
#include "deps/LoadCheck.h"

#include "deps/PackageLocator.h"

#include <QString>

#include <unordered_map>

namespace quillon {

size_t PackageImports::count() const
{
    size_t n = 0;
    for (const RequiredImports& m : modules)
        n += m.names.size() + m.ordinals.size();
    return n;
}

Result<PackageImports> requiredImportsOf(const LoadedPackage& package, const std::vector<std::string>& requiredNames)
{
    PackageImports out;
    out.encoding = package.nameEncoding();
    if (requiredNames.empty())
        return out;
    auto directory = package.module().image().importDirectory();
    if (!directory)
        return std::move(directory.failure());
    // The folded file name of each required name; the first of two names
    // of one file wins, as the walk gives both the same package.
    std::unordered_map<std::string, size_t> byFile;
    // Both sides of the look-up are folded alike: "vcl30" is stored as "vcl30.dpl" and "RTL70.BPL"
    // as "rtl70.bpl".
    for (size_t r = 0; r < requiredNames.size(); ++r)
        byFile.try_emplace(QString::fromStdString(requiredFileName(requiredNames[r])).toCaseFolded().toStdString(), r);
    for (const PeImportedModule& module : *directory) {
        const std::string key = package.nameText(module.name).toCaseFolded().toStdString();
        const auto it = byFile.find(key);
        if (it == byFile.end())
            continue; // a system library, not a package
        RequiredImports imports;
        imports.required = it->second;
        for (const PeImport& i : module.imports) {
            if (i.ordinal)
                imports.ordinals.push_back(*i.ordinal);
            else
                imports.names.emplace_back(i.name);
        }
        out.modules.push_back(std::move(imports));
    }
    return out;
}

ExportSet::ExportSet(const PackageImage& module)
{
    const uint32_t count = module.exportCount();
    size_t bytes = 0;
    for (uint32_t i = 0; i < count; ++i)
        bytes += module.exportName(i).size();
    // Reserved whole first, so the views stay where they point.
    m_text.reserve(bytes);
    std::vector<std::pair<size_t, size_t>> spans;
    spans.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const std::string_view name = module.exportName(i);
        spans.emplace_back(m_text.size(), name.size());
        m_text.append(name);
    }
    m_names.reserve(count);
    for (const auto& [at, size] : spans)
        m_names.insert(std::string_view(m_text).substr(at, size));

    // Without a directory the names stay, and the empty slot list makes hasOrdinal() false for
    // every ordinal.
    const auto directory = module.image().exportDirectory();
    if (!directory)
        return;
    m_base = directory->base;
    m_ordinals.assign(directory->numberOfFunctions, false);
    for (uint32_t i = 0; i < directory->numberOfFunctions; ++i) {
        // A slot that cannot be read counts as not exported.
        const auto address = directory->functions.read<uint32_t>(uint64_t(i) * 4);
        m_ordinals[i] = address && *address != 0;
    }
}

bool ExportSet::hasOrdinal(uint32_t ordinal) const
{
    // The first test keeps the unsigned subtraction from wrapping. With base 5 and 3 slots, 5 to 7
    // reach a slot, 8 gives index 3 and is refused, and 4 stops at the first test.
    return ordinal >= m_base && ordinal - m_base < m_ordinals.size() && m_ordinals[ordinal - m_base];
}

} // namespace quillon
