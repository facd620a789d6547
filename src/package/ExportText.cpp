/*
 * Turns export entries and raw name bytes into display text. The package's encoding is applied in
 * nameBytesText, which intact names and their declarations both go through; addresses and ordinals
 * do without it. The state stored in the entry decides between the value, a placeholder and an
 * empty text.
 */
#include "package/ExportText.h"

#include "names/MangledName.h"
#include "util/AsciiText.h"
#include "util/Codepage.h"

namespace quillon {

namespace {

constexpr size_t UnterminatedShown = 64;

} // namespace

QString nameBytesText(std::string_view bytes, NameEncoding encoding)
{
    if (encoding == NameEncoding::Utf8)
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return fromAnsi(bytes);
}

QString hex8(uint32_t value)
{
    // Made by hand: the list sorts format every address of a big package.
    QChar text[9];
    text[0] = u'$';
    // Digits are placed from the right: for 0x1A2B, k = 0 puts B in text[8] and k = 7 puts a
    // leading 0 in text[1], just after the "$".
    for (int k = 0; k < 8; ++k)
        text[8 - k] = QLatin1Char(hexDigit(value >> (4 * k)));
    return QString(text, 9);
}

QString hexAddress(uint64_t value)
{
    if (value <= 0xFFFFFFFFu)
        return hex8(static_cast<uint32_t>(value));
    return QStringLiteral("$%1").arg(value, 16, 16, QLatin1Char('0')).toUpper();
}

QString hex4(uint32_t value)
{
    // 4 is a minimum width: 0x1F gives "$001F", 0x12345 gives "$12345".
    return QStringLiteral("$%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

QString outsideAddressTableText()
{
    return QStringLiteral("<outside address table>");
}

QString exportAddressText(const ExportEntry& e)
{
    return e.addressOk ? hex8(e.address) : outsideAddressTableText();
}

QString exportOrdinalText(const ExportEntry& e)
{
    return QString::number(e.ordinal);
}

QString exportNameText(const ExportEntry& e, NameEncoding encoding)
{
    switch (e.nameState) {
    case ExportNameState::Ok:
        return nameBytesText(e.name, encoding);
    case ExportNameState::OutsideImage:
        return QStringLiteral("<name at RVA %1 outside the image>").arg(hex8(e.nameRva));
    case ExportNameState::Unterminated: {
        const bool cut = e.name.size() > UnterminatedShown;
        // Both arguments go in with one arg call, so a "%2" among the name's own bytes stays as
        // text. A name of 64 bytes is shown whole; one of 65 shows 64 and "...".
        return QStringLiteral("<unterminated name: %1%2>")
            .arg(fromAnsi(e.name.substr(0, UnterminatedShown)), cut ? QStringLiteral("...") : QString());
    }
    }
    return {};
}

QString exportDeclarationText(const ExportEntry& e, NameEncoding encoding)
{
    if (e.nameState != ExportNameState::Ok)
        return {};
    const std::optional<std::string> declaration = demangle(e.name);
    return declaration ? nameBytesText(*declaration, encoding) : QString();
}

QString exportCountPanelText(uint32_t numberOfNames)
{
    return QStringLiteral("Exported Functions: %1").arg(numberOfNames);
}

} // namespace quillon
