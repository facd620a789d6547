/*
 * Builds the class list of one unit and the member list of one class by scanning the whole export
 * name table from start to end. Both listings share a shape: filter names into items, sort them,
 * put the item count in the panel text, then finish the meter. A class candidate costs another
 * table scan through hasClassMembers, so time can grow with the square of the table size.
 */
#include "support/ReferenceListings.h"

#include "package/MeterProtocol.h"
#include "package/SortedTextList.h"
#include "util/Codepage.h"
#include "util/ExtractToken.h"
#include "util/LocaleText.h"

#include <string>

namespace quillon::reference {

namespace {

QString countText(const char* label, size_t n)
{
    return QString::fromLatin1(label) + QString::number(n);
}

} // namespace

// With "Unit1" and "TFoo" the prefix is "Unit1.TFoo", which the declaration "Unit1..TFoo" does not
// start with, so a declaration alone does not count as a member.
bool hasClassMembers(const ExportNameTable& table, std::string_view unitName, std::string_view className)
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

NameListing listClasses(const ExportNameTable& table, std::string_view unitName, MeterSink* meter)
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
            if (hasClassMembers(table, unitName, cls))
                out.items.push_back(NameItem{fromAnsi(cls), std::string(cls)});
        }
        progress.update(i);
    }
    sortAsAdded(out.items);
    out.panelText = countText("Classes: ", out.items.size());
    progress.finish();
    return out;
}

MemberListing listMembers(const ExportNameTable& table, std::string_view unitName, std::string_view className,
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
        // Skipped before the meter update, so progress indexes can jump.
        if (classPart.token.empty())
            continue;
        progress.update(i);
        // The unit matches in any case but the class only exactly: "unit1" finds "Unit1", "tfoo"
        // does not find "TFoo".
        if (!sameTextIgnoringCase(fromAnsi(unitPart.token), unitText))
            continue;
        if (classPart.token != className)
            continue;
        out.items.push_back(
            delphi3MemberItem(table.entry(i), name, unitPart.token, className, classPart.endPos, NameEncoding::Ansi));
    }
    sortAsAdded(out.items);
    out.panelText = countText("Member Functions: ", out.items.size());
    progress.finish();
    return out;
}

} // namespace quillon::reference
