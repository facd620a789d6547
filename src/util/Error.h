#pragma once
// The failure type that is thrown, only at the two edges: the window's
// handlers and the command-line tool's commands raise it for a Failure they
// cannot go on from, and the window's guarded handlers (gui/Guarded.h) and
// the command-line tool's main catch and show it. The core returns Result
// and Status (util/Result.h) and throws nothing.

#include "util/Result.h"

#include <stdexcept>
#include <string>

namespace quillon {

class Error : public std::runtime_error {
public:
    // A failure made where it is thrown: its kind and the user's text.
    Error(ErrorKind kind, const std::string& message) : std::runtime_error(message), m_failure(kind, message) {}
    // what() is the failure's text with its cause on a line of its own.
    explicit Error(Failure failure) : std::runtime_error(failureText(failure)), m_failure(std::move(failure)) {}
    const Failure& failure() const { return m_failure; }

private:
    Failure m_failure;
};

// The error box's text: a full stop is appended when the message's last
// character sorts after "." (so "Failed" gets one, "Done." and "x)" do not).
std::string errorBoxText(const std::string& message);

// printf-style "%s" substitution for the program's message templates. Only
// "%s" is recognised; each one takes the next argument in order.
std::string formatMessage(std::string_view pattern, std::initializer_list<std::string_view> args);

} // namespace quillon
