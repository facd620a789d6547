#include "package/ExportNames.h"

#include "package/ExportText.h"
#include "package/SortedTextList.h"
#include "util/AsciiText.h"
#include "util/Codepage.h"
#include "util/ExtractToken.h"
#include "util/LocaleText.h"

#include <algorithm>

namespace quillon {

void ExportNameList::add(std::string name, uint32_t ordinalIndex, uint32_t address, bool addressOk)
{
    ExportEntry e;
    e.ordinalIndex = ordinalIndex;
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

namespace {

QString countText(const char* label, size_t n)
{
    return QString::fromLatin1(label) + QString::number(n);
}

TPackageMethodInfo makeMethodInfo(const ExportEntry& e, std::string_view exportName, std::string_view unitPart,
                                  std::string_view className, std::string_view methodPart, std::string_view tail)
{
    TPackageMethodInfo info;
    info.Ordinal = static_cast<int32_t>(e.ordinal);
    info.Address = e.address;
    info.AddressOk = e.addressOk;
    info.MethodName = methodPart;
    info.ExportName = exportName;
    info.UnitName = unitPart;
    info.ClassName = className;
    info.Suffix = tail;
    return info;
}

// Steps 7 to 11 of the member listing for a name whose unit and class
// matched: the member part after the "." at E2, the tail after the "@".
// The item goes to the end; the listing sorts all of them at once.
void addMember(MemberListing& out, const ExportNameTable& table, uint32_t i, std::string_view name,
               std::string_view unitPart, std::string_view className, int e2)
{
    const TokenSpan method = extractTokenView(name, '.', '@', e2);
    const TokenSpan tail = extractTokenView(name, '@', '\0', method.endPos);
    MemberItem item;
    item.text = fromAnsi(method.token) + QStringLiteral("()");
    item.info = makeMethodInfo(table.entry(i), name, unitPart, className, method.token, tail.token);
    out.items.push_back(std::move(item));
}

} // namespace

NameListing FillPureUnits(const std::vector<ContainedUnit>& containedUnits)
{
    NameListing out;
    for (const ContainedUnit& u : containedUnits) {
        if (hasElement(u.flags, 0))
            continue;
        if (sameAsciiIgnoringCase(u.name, "SysInit"))
            continue;
        out.items.push_back(NameItem{fromAnsi(u.name), u.name});
    }
    sortAsAdded(out.items);
    out.panelText = countText("Units: ", out.items.size());
    return out;
}

bool HasClassMembers(const ExportNameTable& table, std::string_view unitName, std::string_view className)
{
    std::string prefix;
    prefix.reserve(unitName.size() + 1 + className.size());
    prefix.append(unitName).append(".").append(className);
    const uint32_t n = table.count();
    for (uint32_t i = 0; i < n; ++i)
        if (table.name(i).starts_with(prefix))
            return true;
    return false;
}

NameListing FillClasses(const ExportNameTable& table, std::string_view unitName, MeterSink* meter)
{
    const std::string prefix = std::string(unitName) + "..";
    const uint32_t n = table.count();
    MeterProtocol progress(meter, n);
    NameListing out;
    for (uint32_t i = 0; i < n; ++i) {
        const std::string_view name = table.name(i);
        if (name.starts_with(prefix)) {
            const std::string_view rest = name.substr(prefix.size());
            const std::string_view cls = extractTokenView(rest, '\0', '@', 1).token;
            if (HasClassMembers(table, unitName, cls))
                out.items.push_back(NameItem{fromAnsi(cls), std::string(cls)});
        }
        progress.update(i);
    }
    sortAsAdded(out.items);
    out.panelText = countText("Classes: ", out.items.size());
    progress.finish();
    return out;
}

MemberListing FillMemberFunctions(const ExportNameTable& table, std::string_view unitName, std::string_view className,
                                  MeterSink* meter)
{
    const QString unitText = fromAnsi(unitName);
    const uint32_t n = table.count();
    MeterProtocol progress(meter, n);
    MemberListing out;
    for (uint32_t i = 0; i < n; ++i) {
        const std::string_view name = table.name(i);
        const TokenSpan unitPart = extractTokenView(name, '\0', '.', 1);
        const TokenSpan classPart = extractTokenView(name, '.', '.', unitPart.endPos);
        if (classPart.token.empty())
            continue;
        progress.update(i);
        if (!sameTextIgnoringCase(fromAnsi(unitPart.token), unitText))
            continue;
        if (classPart.token != className)
            continue;
        addMember(out, table, i, name, unitPart.token, className, classPart.endPos);
    }
    sortAsAdded(out.items);
    out.panelText = countText("Member Functions: ", out.items.size());
    progress.finish();
    return out;
}

QStringList memberDetailLines(const TPackageMethodInfo& info)
{
    const QString method = fromAnsi(info.MethodName) + QStringLiteral("()");
    const QString unit = fromAnsi(info.UnitName);
    const QString cls = fromAnsi(info.ClassName);
    const QString address = info.AddressOk ? hex4(info.Address) : outsideAddressTableText();
    return {
        QString(),
        QStringLiteral("*** ") + unit + u'.' + cls + u'.' + method,
        QStringLiteral("- Exp. Ord. :") + QString::number(info.Ordinal),
        QStringLiteral("- Address   :") + address,
        QStringLiteral("- Exp. Name :") + fromAnsi(info.ExportName),
        QStringLiteral("- Unit      :") + unit,
        QStringLiteral("- Class     :") + cls,
        QStringLiteral("- Method    :") + method,
    };
}

// ---------------------------------------------------------------------------

ExportNameIndex::ExportNameIndex(const ExportNameTable& table) : m_table(table)
{
    const uint32_t n = table.count();
    m_names.reserve(n);
    m_splits.reserve(n);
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

bool ExportNameIndex::HasClassMembers(std::string_view unitName, std::string_view className) const
{
    std::string prefix;
    prefix.reserve(unitName.size() + 1 + className.size());
    prefix.append(unitName).append(".").append(className);
    return hasPrefix(prefix);
}

NameListing ExportNameIndex::FillClasses(std::string_view unitName, MeterSink* meter) const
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
        if (HasClassMembers(unitName, cls))
            out.items.push_back(NameItem{fromAnsi(cls), std::string(cls)});
    }
    sortAsAdded(out.items);
    // The meter sees the updates the walk would make: every name is an
    // update point, so every multiple of the step below N.
    if (progress.step() > 0)
        for (uint32_t i = 0; i < n; i += progress.step())
            progress.update(i);
    out.panelText = QStringLiteral("Classes: ") + QString::number(out.items.size());
    progress.finish();
    return out;
}

MemberListing ExportNameIndex::FillMemberFunctions(std::string_view unitName, std::string_view className,
                                                   MeterSink* meter) const
{
    const QString unitText = fromAnsi(unitName);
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
            if (!sameTextIgnoringCase(fromAnsi(unitPart), unitText))
                continue;
        }
        addMember(out, m_table, i, name, unitPart, className, static_cast<int>(s.classStart + s.classLen + 1));
    }
    sortAsAdded(out.items);
    out.panelText = QStringLiteral("Member Functions: ") + QString::number(out.items.size());
    progress.finish();
    return out;
}

} // namespace quillon
