#include "search/FileMask.h"

#include "util/AsciiText.h"

#include <QChar>

#include <cstdint>

namespace quillon {

namespace {

constexpr char32_t kInvalidByteBase = 0xDC00; // lone surrogates never come out of valid UTF-8

// The characters of UTF-8 bytes, case-folded; a byte outside a valid
// sequence (overlong forms, surrogates and values past U+10FFFF included)
// becomes U+DC00 + byte.
std::u32string foldedCharacters(std::string_view s)
{
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        char32_t c = 0;
        size_t length = 0;
        if (b0 < 0x80) {
            c = b0;
            length = 1;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            c = b0 & 0x1F;
            length = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            c = b0 & 0x0F;
            length = 3;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            c = b0 & 0x07;
            length = 4;
        }
        bool valid = length > 0 && i + length <= s.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80)
                valid = false;
            else
                c = (c << 6) | (b & 0x3F);
        }
        if (valid && ((length == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) ||
                      (length == 4 && (c < 0x10000 || c > 0x10FFFF))))
            valid = false;
        if (!valid) {
            out.push_back(kInvalidByteBase + b0);
            ++i;
            continue;
        }
        out.push_back(QChar::toCaseFolded(c));
        i += length;
    }
    return out;
}

// Wildcard matching with one remembered "*": on a mismatch the last "*"
// takes one more character. Linear in practice, never worse than
// mask length times name length.
template <class Mask, class Name>
bool wildcardMatch(const Mask& mask, const Name& name)
{
    constexpr size_t none = size_t(-1);
    const size_t maskLength = mask.size();
    const size_t nameLength = name.size();
    size_t m = 0, n = 0;
    size_t star = none, starName = 0;
    while (n < nameLength) {
        if (m < maskLength && mask[m] == '*') {
            star = m++;
            starName = n;
        } else if (m < maskLength && (mask[m] == '?' || mask[m] == name[n])) {
            ++m;
            ++n;
        } else if (star != none) {
            m = star + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < maskLength && mask[m] == '*')
        ++m;
    return m == maskLength;
}

// A view of ASCII bytes with A-Z lowered on the fly.
struct AsciiFolded {
    std::string_view text;
    size_t size() const { return text.size(); }
    char operator[](size_t i) const { return asciiLower(text[i]); }
};

} // namespace

FileMask::FileMask(std::string_view mask)
{
    m_ascii = isAscii(mask);
    if (m_ascii) {
        m_asciiFolded.reserve(mask.size());
        for (const char c : mask)
            m_asciiFolded.push_back(asciiLower(c));
    }
    m_folded = foldedCharacters(mask);
}

bool FileMask::matches(std::string_view name) const
{
    // Plain ASCII on both sides is the common case and needs no decoding.
    // A name with other characters takes the full road even for an ASCII
    // mask: a few of them fold to ASCII letters (the Kelvin sign to "k").
    if (m_ascii && isAscii(name))
        return wildcardMatch(m_asciiFolded, AsciiFolded{name});
    return wildcardMatch(m_folded, foldedCharacters(name));
}

} // namespace quillon
