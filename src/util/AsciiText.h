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

// value in hexadecimal without prefix, padded with zeros to at least
// minDigits digits.
std::string hexText(uint64_t value, int minDigits = 1, HexDigits digits = HexDigits::Upper);

} // namespace quillon
