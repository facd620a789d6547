// Which leading segments of a mangled name spell its unit.
#include "names/MangledName.h"

namespace quillon {

namespace {

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

size_t MangledName::unitCandidateCount() const
{
    // With no segments, subtracting one would wrap to a huge unsigned count, hence the test.
    if (kind == MangledKind::TypeInfo || kind == MangledKind::VirtualTable)
        return segmentCount > 0 ? segmentCount - 1u : 0u;
    return segmentCount;
}

bool segmentsSpellUnit(std::span<const std::string_view> segments, std::string_view unitName)
{
    size_t pos = 0;
    for (size_t k = 0; k < segments.size(); ++k) {
        if (k > 0) {
            if (pos >= unitName.size() || unitName[pos] != '.')
                return false;
            ++pos;
        }
        const std::string_view seg = segments[k];
        // pos never passes the end of unitName, so the subtraction cannot wrap, and this check
        // keeps the indexing below in bounds.
        if (seg.size() > unitName.size() - pos)
            return false;
        for (size_t i = 0; i < seg.size(); ++i)
            if (asciiLower(seg[i]) != asciiLower(unitName[pos + i]))
                return false;
        pos += seg.size();
    }
    // Leftover text is a mismatch: "System" alone stops at 6 of the 14 characters of
    // "System.Classes".
    return !segments.empty() && pos == unitName.size();
}

size_t unitSegmentCount(const MangledName& name, std::span<const std::string> unitNames)
{
    // Longer runs are tried first, so the order of unitNames does not matter: System, Classes,
    // TList gives 2 even if "System" is listed before "System.Classes".
    return unitSegmentCountWhere(name, [unitNames](std::span<const std::string_view> segs) {
        for (const std::string& u : unitNames)
            if (segmentsSpellUnit(segs, u))
                return true;
        return false;
    });
}

} // namespace quillon
