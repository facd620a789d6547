#pragma once
// A form as the text a Delphi IDE writes for it (a .dfm file):
//   - two spaces of indent per level, CRLF at every line end;
//   - "object Name: TClass" ("inherited" or "inline" by the flags, " [n]"
//     after a child position, "Name: " left out for an empty name), the
//     properties "Name = value", the child objects, "end";
//   - strings: '' when empty; runs of characters from space upward other
//     than the apostrophe inside quotes, every other character as #n
//     outside them ('it'#39's'); wide and UTF-8 strings write characters
//     above 127 as #n of their UTF-16 unit, 8-bit strings keep their bytes;
//     a string of more than 64 characters starts on the next line one level
//     deeper (the "Name = " line keeps its trailing blank) and is split
//     every 64 characters, each line but the last ending in " +";
//   - binary data: "{", 32 bytes a line in upper-case hexadecimal one level
//     deeper ("{" and the bytes on one line when fewer than 32), "}" right
//     after the last byte;
//   - lists "(" with one item a line ")"; sets "[a, b]"; collections "<",
//     then per item "item" (or "item [n]" with an order value), its
//     properties, "end", and ">" right after the last "end";
//   - numbers as the IDE writes them: 15 significant digits, "." whatever
//     the locale, "E" for the exponent; single, currency and date values end
//     in "s", "c" and "d"; a currency value is written as stored (the
//     amount times 10,000).
// The text is bytes: 8-bit strings and names keep the bytes of the stream,
// everything else is ASCII.

#include "resources/FormStream.h"

#include <string>

namespace quillon {

std::string formText(const FormObject& form);

// Reads data as a form stream and writes its text; fails as readForm fails.
Result<std::string> formTextOf(ByteView data);

// A float as the IDE writes it: general form with 15 significant digits.
std::string formFloatText(long double value);

} // namespace quillon
