/*
 * Fills and reads the in-memory name list as two parallel vectors, names and entries, joined again
 * when an entry is asked for.
 */
#include "package/ExportNameTable.h"

namespace quillon {

void ExportNameList::add(std::string name, uint32_t ordinalIndex, uint32_t address, bool addressOk)
{
    ExportEntry e;
    e.ordinalIndex = ordinalIndex;
    // With base 1, index 0 becomes ordinal 1.
    e.ordinal = ordinalIndex + m_base;
    e.address = addressOk ? address : 0;
    e.addressOk = addressOk;
    m_names.push_back(std::move(name));
    m_entries.push_back(e);
}

ExportEntry ExportNameList::entry(uint32_t i) const
{
    if (i >= count())
        return {};
    ExportEntry e = m_entries[i];
    e.name = m_names[i];
    return e;
}

} // namespace quillon
