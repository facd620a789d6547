/*
 * Formats the count panels and the detail lines of one member as display text. The name bytes are
 * decoded only here, under the encoding kept in the record, so that field must be set before the
 * lines are built.
 */
#include "package/ExportListingText.h"

#include "package/ExportText.h"

namespace quillon {

QString unitCountText(size_t count)
{
    return QStringLiteral("Units: ") + QString::number(count);
}

QString classCountText(size_t count)
{
    return QStringLiteral("Classes: ") + QString::number(count);
}

QString memberCountText(size_t count)
{
    return QStringLiteral("Member Functions: ") + QString::number(count);
}

QStringList memberDetailLines(const MemberInfo& info)
{
    const NameEncoding enc = info.encoding;
    // An empty declaration also covers a mangled name whose signature could not be read; its bare
    // member name then gets "()" like a Delphi 3 name, and no ninth line follows.
    const bool declared = !info.declaration.empty();
    // A declared member's name already carries its parameters.
    const QString method = nameBytesText(info.methodName, enc) + (declared ? QString() : QStringLiteral("()"));
    const QString unit = nameBytesText(info.unitName, enc);
    const QString cls = nameBytesText(info.className, enc);
    // When addressOk is false, address holds no usable RVA, so a fixed text replaces the number.
    const QString address = info.addressOk ? hex4(info.address) : outsideAddressTableText();
    QStringList lines{
        QString(),
        QStringLiteral("*** ") + unit + u'.' + cls + u'.' + method,
        QStringLiteral("- Exp. Ord. :") + QString::number(info.ordinal),
        QStringLiteral("- Address   :") + address,
        QStringLiteral("- Exp. Name :") + nameBytesText(info.exportName, enc),
        QStringLiteral("- Unit      :") + unit,
        QStringLiteral("- Class     :") + cls,
        QStringLiteral("- Method    :") + method,
    };
    if (declared)
        lines.append(QStringLiteral("- Decl.     :") + nameBytesText(info.declaration, enc));
    return lines;
}

} // namespace quillon
