/*
 * Tests, compares and formats text by its byte or unit values alone, with no shared state and no
 * use of the locale.
 */
#include "util/AsciiText.h"

namespace quillon {

bool isAscii(std::string_view s)
{
    // Plain char may be signed, which would make bytes from 0x80 up negative and let them pass.
    for (const unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

bool isAscii(QStringView s)
{
    for (const QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

bool sameAsciiIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (asciiUpper(a[k]) != asciiUpper(b[k]))
            return false;
    return true;
}

std::string hexText(uint64_t value, int minDigits, HexDigits digits)
{
    // Sixteen digits hold any 64-bit value. They are stored lowest first, so 0x1A gives 'A', '1',
    // and the last loop reverses them.
    char buf[16];
    int n = 0;
    do {
        buf[n++] = hexDigit(value, digits);
        value >>= 4;
    } while (value != 0);
    std::string out;
    if (minDigits > n)
        out.assign(static_cast<size_t>(minDigits - n), '0');
    while (n > 0)
        out += buf[--n];
    return out;
}

std::string oneLineName(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F)
            appendByteEscape(out, b);
        else
            out += c;
    }
    return out;
}

} // namespace quillon
