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
    const NameEncoding enc = info.Encoding;
    const bool declared = !info.Declaration.empty();
    // A declared member's name already carries its parameters.
    const QString method = nameBytesText(info.MethodName, enc) + (declared ? QString() : QStringLiteral("()"));
    const QString unit = nameBytesText(info.UnitName, enc);
    const QString cls = nameBytesText(info.ClassName, enc);
    const QString address = info.AddressOk ? hex4(info.Address) : outsideAddressTableText();
    QStringList lines{
        QString(),
        QStringLiteral("*** ") + unit + u'.' + cls + u'.' + method,
        QStringLiteral("- Exp. Ord. :") + QString::number(info.Ordinal),
        QStringLiteral("- Address   :") + address,
        QStringLiteral("- Exp. Name :") + nameBytesText(info.ExportName, enc),
        QStringLiteral("- Unit      :") + unit,
        QStringLiteral("- Class     :") + cls,
        QStringLiteral("- Method    :") + method,
    };
    if (declared)
        lines.append(QStringLiteral("- Decl.     :") + nameBytesText(info.Declaration, enc));
    return lines;
}

} // namespace quillon
