#pragma once
// The failure type that is thrown: an exception that carries the message the
// user sees. The window's guarded handlers (gui/Guarded.h) and the
// command-line tool's main show it. Inside the core it is caught only where
// a failure becomes a result: a load that keeps what its earlier steps read
// (LoadedPackage::attempt), the dependency check (a package it cannot read
// is a problem of the set), and the IDE settings snapshot (a setting that
// cannot be read is left empty).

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
