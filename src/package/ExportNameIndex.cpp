#include "package/ExportNameIndex.h"

#include "names/MangledName.h"
#include "package/ExportListingText.h"
#include "package/SortedTextList.h"
#include "util/AsciiText.h"
#include "util/ExtractToken.h"
#include "util/LocaleText.h"

#include <algorithm>
#include <optional>
#include <span>
#include <unordered_set>

namespace quillon {

namespace {

// The segments joined by ".", into out (cleared first).
void joinSegments(std::string& out, std::span<const std::string_view> segments)
{
    out.clear();
    for (size_t k = 0; k < segments.size(); ++k) {
        if (k)
            out += '.';
        out.append(segments[k]);
    }
}

void appendFolded(std::string& out, std::string_view s)
{
    for (char c : s)
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether a name can be mangled at all: the split is only tried on these.
bool mayBeMangled(std::string_view name)
{
    return name.starts_with('@') || name.starts_with("_Z");
}

// The kinds that make a class's member list.
bool isMemberKind(MangledKind kind)
{
    return kind == MangledKind::Routine || kind == MangledKind::Constructor || kind == MangledKind::Destructor ||
           kind == MangledKind::Operator;
}

// What names a class in its unit's class list.
bool namesClass(MangledKind kind)
{
    return isMemberKind(kind) || kind == MangledKind::TypeInfo || kind == MangledKind::VirtualTable;
}

} // namespace

ExportNameIndex::ExportNameIndex(const ExportNameTable& table, const std::vector<ContainedUnit>& units,
                                 NameEncoding encoding)
    : m_table(table), m_encoding(encoding)
{
    const uint32_t n = table.count();
    m_names.reserve(n);
    m_splits.reserve(n);
    // Contained units by their case-folded names; the first of equal ones
    // wins.
    std::string key;
    for (const ContainedUnit& u : units) {
        key.clear();
        appendFolded(key, u.name);
        m_unitIds.try_emplace(key, static_cast<uint32_t>(m_unitIds.size()));
    }
    m_placed.resize(m_unitIds.size());
    const auto unitOf = [this, &key](std::span<const std::string_view> segments) {
        key.clear();
        for (size_t k = 0; k < segments.size(); ++k) {
            if (k)
                key += '.';
            appendFolded(key, segments[k]);
        }
        return m_unitIds.find(key);
    };
    for (uint32_t i = 0; i < n; ++i) {
        const std::string_view name = table.name(i);
        m_names.push_back(name);
        // The split of the member listing's first two steps.
        const TokenSpan unitPart = extractTokenView(name, '\0', '.', 1);
        const TokenSpan classPart = extractTokenView(name, '.', '.', unitPart.endPos);
        Split s;
        s.unitLen = static_cast<uint32_t>(unitPart.token.size());
        s.unitAscii = isAscii(unitPart.token);
        s.classLen = static_cast<uint32_t>(classPart.token.size());
        if (s.classLen)
            s.classStart = static_cast<uint32_t>(classPart.token.data() - name.data());
        m_splits.push_back(s);
        // A mangled name goes to its unit's list; one of no contained unit
        // is never listed.
        if (m_unitIds.empty() || !mayBeMangled(name))
            continue;
        const MangledName m = splitMangledName(name);
        if (!m.isMangled())
            continue;
        const size_t unitSegments = unitSegmentCountWhere(
            m, [&](std::span<const std::string_view> seg) { return unitOf(seg) != m_unitIds.end(); });
        if (unitSegments > 0)
            m_placed[unitOf(m.segments().first(unitSegments))->second].push_back(
                Placed{i, static_cast<uint8_t>(unitSegments)});
    }
    m_sorted.resize(n);
    for (uint32_t i = 0; i < n; ++i)
        m_sorted[i] = i;
    // Byte order (string_view compares bytes as unsigned), ties by index.
    std::sort(m_sorted.begin(), m_sorted.end(), [this](uint32_t a, uint32_t b) {
        const int c = m_names[a].compare(m_names[b]);
        return c != 0 ? c < 0 : a < b;
    });
}

bool ExportNameIndex::hasPrefix(std::string_view prefix) const
{
    // All names beginning with prefix follow one another in byte order,
    // starting at the first name not below it.
    const auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), prefix,
                                     [this](uint32_t k, std::string_view p) { return m_names[k] < p; });
    return it != m_sorted.end() && m_names[*it].starts_with(prefix);
}

bool ExportNameIndex::hasClassMembers(std::string_view unitName, std::string_view className) const
{
    std::string prefix;
    prefix.reserve(unitName.size() + 1 + className.size());
    prefix.append(unitName).append(".").append(className);
    return hasPrefix(prefix);
}

NameListing ExportNameIndex::listClasses(std::string_view unitName, MeterSink* meter) const
{
    const std::string prefix = std::string(unitName) + "..";
    const uint32_t n = count();
    MeterProtocol progress(meter, n);

    // The declarations of the unit, back in name-table order.
    std::vector<uint32_t> decls;
    auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), std::string_view(prefix),
                               [this](uint32_t k, std::string_view p) { return m_names[k] < p; });
    for (; it != m_sorted.end() && m_names[*it].starts_with(prefix); ++it)
        decls.push_back(*it);
    std::sort(decls.begin(), decls.end());

    NameListing out;
    for (uint32_t i : decls) {
        const std::string_view cls = extractTokenView(m_names[i].substr(prefix.size()), '\0', '@', 1).token;
        if (hasClassMembers(unitName, cls))
            out.items.push_back(NameItem{nameBytesText(cls, m_encoding), std::string(cls)});
    }
    addMangledClasses(out, unitName);
    sortAsAdded(out.items);
    // The meter sees the updates the walk would make: every name is an
    // update point, so every multiple of the step below N.
    if (progress.step() > 0)
        for (uint32_t i = 0; i < n; i += progress.step())
            progress.update(i);
    out.panelText = classCountText(out.items.size());
    progress.finish();
    return out;
}

MemberListing ExportNameIndex::listMembers(std::string_view unitName, std::string_view className,
                                           MeterSink* meter) const
{
    const QString unitText = nameBytesText(unitName, m_encoding);
    const bool unitAscii = isAscii(unitName);
    const uint32_t n = count();
    MeterProtocol progress(meter, n);
    MemberListing out;
    for (uint32_t i = 0; i < n; ++i) {
        const Split& s = m_splits[i];
        if (s.classLen == 0)
            continue;
        progress.update(i);
        const std::string_view name = m_names[i];
        if (std::string_view(name.data() + s.classStart, s.classLen) != className)
            continue;
        const std::string_view unitPart = name.substr(0, s.unitLen);
        // Equal ignoring case in the locale implies equal after case
        // folding; between two ASCII texts that is ASCII folding, which
        // rules most names out without the collator.
        if (unitPart != unitName) {
            if (unitAscii && s.unitAscii && !sameAsciiIgnoringCase(unitPart, unitName))
                continue;
            if (!sameTextIgnoringCase(nameBytesText(unitPart, m_encoding), unitText))
                continue;
        }
        out.items.push_back(delphi3MemberItem(m_table.entry(i), name, unitPart, className,
                                              static_cast<int>(s.classStart + s.classLen + 1), m_encoding));
    }
    addMangledMembers(out, unitName, className);
    sortAsAdded(out.items);
    out.panelText = memberCountText(out.items.size());
    progress.finish();
    return out;
}

int ExportNameIndex::unitId(std::string_view unitName) const
{
    std::string key;
    appendFolded(key, unitName);
    const auto it = m_unitIds.find(key);
    return it == m_unitIds.end() ? -1 : static_cast<int>(it->second);
}

void ExportNameIndex::addMangledClasses(NameListing& out, std::string_view unitName) const
{
    const int id = unitId(unitName);
    if (id < 0)
        return;
    // A class the Delphi 3 names already listed is not listed twice.
    std::unordered_set<std::string> seen;
    for (const NameItem& item : out.items)
        seen.insert(item.name);
    std::string cls;
    for (const Placed& p : m_placed[static_cast<size_t>(id)]) {
        const MangledName m = splitMangledName(m_names[p.index]);
        if (!namesClass(m.kind) || m.segmentCount <= p.unitSegments)
            continue;
        joinSegments(cls, m.segments().subspan(p.unitSegments));
        if (seen.insert(cls).second)
            out.items.push_back(NameItem{nameBytesText(cls, m_encoding), cls});
    }
}

void ExportNameIndex::addMangledMembers(MemberListing& out, std::string_view unitName, std::string_view className) const
{
    const int id = unitId(unitName);
    if (id < 0)
        return;
    std::string cls;
    for (const Placed& p : m_placed[static_cast<size_t>(id)]) {
        const std::string_view name = m_names[p.index];
        const MangledName m = splitMangledName(name);
        if (!isMemberKind(m.kind) || m.segmentCount <= p.unitSegments)
            continue;
        joinSegments(cls, m.segments().subspan(p.unitSegments));
        if (cls != className)
            continue;
        MemberInfo info = makeMemberInfo(m_table.entry(p.index), name, {}, className, m.member, m.signature);
        joinSegments(info.unitName, m.segments().first(p.unitSegments));
        info.encoding = m_encoding;
        MemberItem item;
        if (std::optional<Declaration> d = demangleDeclaration(name)) {
            info.methodName = std::move(d->member);
            info.declaration = std::move(d->full);
            item.text = nameBytesText(info.methodName, m_encoding);
        } else {
            item.text = nameBytesText(info.methodName, m_encoding) + QStringLiteral("()");
        }
        item.info = std::move(info);
        out.items.push_back(std::move(item));
    }
}

} // namespace quillon
