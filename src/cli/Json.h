#pragma once
// Text output of the command-line tool: JSON string literals, and texts
// from the file made safe to print on a terminal.

#include <QString>
#include <string>
#include <string_view>

namespace quillon::cli {

// A JSON string literal (with quotes) of UTF-8 text.
std::string jsonString(std::string_view utf8);

// A Qt text as UTF-8, and as a JSON string literal.
inline std::string utf8Text(const QString& s)
{
    return s.toStdString();
}
inline std::string jsonText(const QString& s)
{
    return jsonString(s.toStdString());
}

// UTF-8 text as the plain-text output shows it. Names, descriptions and
// paths come from files and folders that anyone may have made, and a
// terminal obeys the control characters in what it prints (escape sequences
// retitle the window, clear the screen, move the cursor). So each control
// character -- U+0000 to U+001F (tab and line feed included, which part the
// columns and rows), U+007F and U+0080 to U+009F -- is shown as "\x" and its
// code in two upper-case hexadecimal digits, ESC as \x1B; so is every byte
// that is not part of valid UTF-8. Everything else, backslashes included,
// stays as it is: the plain text is for reading, --json gives the exact
// text.
std::string terminalText(std::string_view utf8);
// The same for a QString.
std::string terminalText(const QString& text);

} // namespace quillon::cli
