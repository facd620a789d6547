#pragma once
// The one failure type of the program: an exception that carries the message
// the user sees. Handlers never catch it; the GUI's handler wrapper and the
// command-line tool's main are the only places that do.

#include <stdexcept>
#include <string>

namespace quillon {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// The error box's text: a full stop is appended when the message's last
// character sorts after "." (so "Failed" gets one, "Done." and "x)" do not).
std::string errorBoxText(const std::string& message);

// printf-style "%s" substitution for the program's message templates. Only
// "%s" is recognised; each one takes the next argument in order.
std::string formatMessage(std::string_view pattern, std::initializer_list<std::string_view> args);

} // namespace quillon
