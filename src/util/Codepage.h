#pragma once
// Eight-bit texts (package and unit names, descriptions, package sources) are
// kept as bytes and shown or written in the ANSI code page: Windows-1252
// unless the environment variable QUILLON_CODEPAGE names another iconv code
// page (e.g. CP1251).

#include <QString>
#include <string>
#include <string_view>

namespace quillon {

// The iconv name of the code page in use ("CP1252" by default).
const std::string& ansiCodepageName();

// Bytes in the ANSI code page to text. Bytes the code page leaves undefined
// become U+FFFD.
QString fromAnsi(std::string_view bytes);

// Text to bytes in the ANSI code page; characters it cannot hold become "?",
// as the Windows conversion does by default.
std::string toAnsi(const QString& text);

// UTF-16LE units (as stored in resources) to ANSI bytes.
std::string utf16ToAnsi(std::u16string_view text);

// True when the ANSI code page gives the byte a character (every byte below
// 0x80 does).
bool ansiDefines(unsigned char byte);

// A name folded for comparison ignoring case, in UTF-8: the name's bytes
// read as UTF-8 or as ANSI text, then case-folded by Unicode's rules.
std::string caseFoldedName(std::string_view bytes, bool utf8);

} // namespace quillon
