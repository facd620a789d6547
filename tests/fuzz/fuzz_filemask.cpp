// libFuzzer target for the file mask of the folder search. There is no
// second matcher to compare with, so the checks are changes that must not
// change the answer:
//   - a name matches itself taken as a mask;
//   - swapping the case of ASCII letters in the name or the mask;
//   - "k" and "s" in the name written as the Kelvin sign and the long s,
//     which fold to them (the name then leaves the all-ASCII road);
//   - one more character on both sides: "é" to "?" or to "É" (again off
//     the all-ASCII road);
//   - a matching name with ASCII text after it still matches the mask with
//     "*" after it.
//
// Input: the mask, a NUL byte, the name.

#include "FuzzTarget.h"

#include "search/FileMask.h"

#include <string>

using namespace quillon;

namespace {

std::string swapAsciiCase(std::string_view s)
{
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return out;
}

// Neither replacement starts with a continuation byte, so no character
// before it changes.
std::string foldingLookAlikes(std::string_view s)
{
    std::string out;
    for (const char c : s) {
        if (c == 'k' || c == 'K')
            out += "\xE2\x84\xAA"; // U+212A KELVIN SIGN
        else if (c == 's' || c == 'S')
            out += "\xC5\xBF"; // U+017F LATIN SMALL LETTER LONG S
        else
            out += c;
    }
    return out;
}

} // namespace

QUILLON_FUZZ_TARGET(fuzz_filemask)
{
    fuzz::FuzzInput in(data, size);
    const std::string mask(in.field('\0'));
    const std::string name(in.rest());
    const FileMask m(mask);
    const bool r = m.matches(name);

    FUZZ_CHECK(FileMask(name).matches(name));
    FUZZ_CHECK(m.matches(swapAsciiCase(name)) == r);
    FUZZ_CHECK(FileMask(swapAsciiCase(mask)).matches(name) == r);
    FUZZ_CHECK(m.matches(foldingLookAlikes(name)) == r);
    FUZZ_CHECK(FileMask(mask + "?").matches(name + "\xC3\xA9") == r);
    FUZZ_CHECK(FileMask(mask + "\xC3\x89").matches(name + "\xC3\xA9") == r);
    if (r)
        FUZZ_CHECK(FileMask(mask + "*").matches(name + ".bak"));
}
