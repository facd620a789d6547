#pragma once
// The one error model of the core: a reader or a store returns a Result
// (a value or the reason there is none) or a Status (success or the reason
// for a failure). The reason is a Failure: what kind of failure it is, for
// callers that act on it; the text the user sees, one line, with an optional
// second line for the cause; and where it happened (file, offset or RVA).
// Only the two edges turn a failure into text with line breaks and show it:
// the window's guarded handlers and the command-line tool's main.

#include <cassert>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace quillon {

enum class ErrorKind : uint8_t {
    FileAccess,   // a file cannot be opened, read, written or replaced
    Malformed,    // the bytes do not follow their format
    NotFound,     // what was looked up is not there (a table, a resource, a key)
    NotAPackage,  // a readable module that is not a package
    Unsupported,  // a form of file this program does not read
    InvalidValue, // a value given to a store cannot be taken
    Busy,         // another program holds what would be changed
    External,     // a program this one runs could not be started or failed
};

struct Failure {
    ErrorKind kind = ErrorKind::Malformed;
    std::string what;               // for the user, one line
    std::string cause;              // a second line when the failure has a cause of its own
    std::string file;               // the file concerned, when there is one
    std::optional<uint64_t> offset; // where in it, when known (an offset or an RVA)

    Failure() = default;
    Failure(ErrorKind k, std::string text) : kind(k), what(std::move(text)) {}
    // The context, added where it is known: Failure(kind, text).inFile(path).
    Failure inFile(std::string path) &&
    {
        file = std::move(path);
        return std::move(*this);
    }
    Failure atOffset(uint64_t where) &&
    {
        offset = where;
        return std::move(*this);
    }
};

// The user's text of a failure: what, then the cause after lineBreak.
std::string failureText(const Failure& failure, std::string_view lineBreak = "\n");

template <class T>
class Result {
public:
    Result(T value) : m_v(std::move(value)) {}
    Result(Failure f) : m_v(std::move(f)) {}

    bool ok() const { return m_v.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(m_v); }
    const T& value() const { return std::get<0>(m_v); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const Failure& failure() const { return std::get<1>(m_v); }
    Failure& failure() { return std::get<1>(m_v); }
    // The failure's one-line text.
    const std::string& error() const { return failure().what; }
    ErrorKind kind() const { return failure().kind; }

private:
    std::variant<T, Failure> m_v;
};

// Success without a value, or the reason for a failure.
class Status {
public:
    Status() = default;
    Status(Failure f) : m_failure(std::move(f)) {}

    bool ok() const { return !m_failure; }
    explicit operator bool() const { return ok(); }
    const Failure& failure() const { return *m_failure; }
    const std::string& error() const { return m_failure->what; }
    ErrorKind kind() const { return m_failure->kind; }

private:
    std::optional<Failure> m_failure;
};

} // namespace quillon
