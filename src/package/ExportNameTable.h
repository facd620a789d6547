#pragma once
// The export names that the listings read, in name-table order, with the
// entries they belong to: the loaded module's export directory, or a list
// held in memory.

#include "package/PackageImage.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// The export names in name-table order, with the entries they belong to.
class ExportNameTable {
public:
    virtual ~ExportNameTable() = default;
    virtual uint32_t count() const = 0;
    // The name's bytes: for a damaged entry what could be read (see
    // PackageImage::exportName).
    virtual std::string_view name(uint32_t i) const = 0;
    virtual ExportEntry entry(uint32_t i) const = 0;
};

// The loaded module's export view. It reads the module each time, so it
// follows a reload; listings made from it are dropped when the module goes.
class ModuleExportNames final : public ExportNameTable {
public:
    explicit ModuleExportNames(const PackageImage& module) : m_module(module) {}
    uint32_t count() const override { return m_module.exportCount(); }
    std::string_view name(uint32_t i) const override { return m_module.exportName(i); }
    ExportEntry entry(uint32_t i) const override { return m_module.exportEntry(i); }

private:
    const PackageImage& m_module;
};

// A name table held in memory (tests, generated data).
class ExportNameList final : public ExportNameTable {
public:
    explicit ExportNameList(uint32_t base = 1) : m_base(base) {}
    // Adds a name with its ordinal index and the address stored for it.
    void add(std::string name, uint32_t ordinalIndex, uint32_t address, bool addressOk = true);
    void add(std::string name) { add(std::move(name), count(), 0x1000 + count() * 0x10); }

    uint32_t count() const override { return static_cast<uint32_t>(m_entries.size()); }
    std::string_view name(uint32_t i) const override
    {
        return i < count() ? std::string_view(m_names[i]) : std::string_view();
    }
    ExportEntry entry(uint32_t i) const override;

private:
    uint32_t m_base;
    std::vector<std::string> m_names;
    std::vector<ExportEntry> m_entries;
};

} // namespace quillon
