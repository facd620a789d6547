#pragma once
// Small helpers for text that is only taken as ASCII: the test for bytes
// outside ASCII, letter case folded for A-Z only (never by the locale), and
// hexadecimal numbers.

#include <QStringView>

#include <cstdint>
#include <string>
#include <string_view>

namespace quillon {

// True when no byte (unit) of s is 0x80 or above.
bool isAscii(std::string_view s);
bool isAscii(QStringView s);

constexpr char asciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
constexpr char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
// The same for a UTF-16 unit or any wider character code.
constexpr uint32_t asciiUpper(uint32_t c)
{
    return (c >= 'a' && c <= 'z') ? c - 32 : c;
}

// a and b are equal with the letters a-z and A-Z taken as the same.
bool sameAsciiIgnoringCase(std::string_view a, std::string_view b);

enum class HexDigits { Upper, Lower };

// The hexadecimal digit of the low four bits of value.
constexpr char hexDigit(uint64_t value, HexDigits digits = HexDigits::Upper)
{
    return (digits == HexDigits::Upper ? "0123456789ABCDEF" : "0123456789abcdef")[value & 0xF];
}

// The value of a hexadecimal digit (either case), -1 for any other
// character; c is a byte, a UTF-16 unit or any wider character code.
constexpr int hexDigitValue(uint32_t c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a' + 10);
    return -1;
}

// value in hexadecimal without prefix, padded with zeros to at least
// minDigits digits.
std::string hexText(uint64_t value, int minDigits = 1, HexDigits digits = HexDigits::Upper);

// Appends the low count hexadecimal digits of value, upper case: the form
// for the hot paths that write many numbers.
inline void appendHexDigits(std::string& out, uint64_t value, int count)
{
    for (int shift = 4 * (count - 1); shift >= 0; shift -= 4)
        out += hexDigit(value >> shift);
}

// A name read from a file as one line of a message shows it: control bytes
// (below 0x20, and 0x7F) as \xNN, every other byte as it is.
std::string oneLineName(std::string_view name);

// Appends a byte that cannot be shown as it is: \xNN with upper-case digits.
inline void appendByteEscape(std::string& out, uint8_t byte)
{
    out += "\\x";
    appendHexDigits(out, byte, 2);
}

} // namespace quillon
