#pragma once
// Minimal JSON text output for the command-line tool.

#include <QString>
#include <string>
#include <string_view>

namespace quillon::cli {

// A JSON string literal (with quotes) of UTF-8 text.
std::string jsonString(std::string_view utf8);
// A JSON string literal of 8-bit text in the ANSI code page.
std::string jsonAnsi(std::string_view ansiBytes);
// 8-bit ANSI text as UTF-8 for a terminal.
std::string ansiToUtf8(std::string_view ansiBytes);

} // namespace quillon::cli
