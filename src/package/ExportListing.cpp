/*
 * Turns one export name, already split into parts, into the record and list item that the member
 * listings show.
 */
#include "package/ExportListing.h"

#include "util/ExtractToken.h"

namespace quillon {

MemberInfo makeMemberInfo(const ExportEntry& entry, std::string_view exportName, std::string_view unitPart,
                          std::string_view className, std::string_view methodPart, std::string_view tail)
{
    // Assigning the views copies their bytes into the record's own strings, so the result does not
    // depend on the export name's storage.
    MemberInfo info;
    info.ordinal = static_cast<int32_t>(entry.ordinal);
    info.address = entry.address;
    info.addressOk = entry.addressOk;
    info.methodName = methodPart;
    info.exportName = exportName;
    info.unitName = unitPart;
    info.className = className;
    info.suffix = tail;
    return info;
}

MemberItem delphi3MemberItem(const ExportEntry& entry, std::string_view name, std::string_view unitPart,
                             std::string_view className, int e2, NameEncoding encoding)
{
    // In "Forms.TForm.Show@x" e2 is 12, the second dot, which gives the member "Show" and the tail
    // "x".
    const TokenSpan method = extractTokenView(name, '.', '@', e2);
    const TokenSpan tail = extractTokenView(name, '@', '\0', method.endPos);
    MemberItem item;
    item.text = nameBytesText(method.token, encoding) + QStringLiteral("()");
    item.info = makeMemberInfo(entry, name, unitPart, className, method.token, tail.token);
    item.info.encoding = encoding;
    return item;
}

} // namespace quillon
