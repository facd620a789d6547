#pragma once
// A value or the reason there is none. The binary readers return this rather
// than throwing; the layer that owns a user-visible message turns a failure
// into quillon::Error.

#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace quillon {

struct Failure {
    std::string what;
};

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
    const std::string& error() const { return std::get<1>(m_v).what; }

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
    const std::string& error() const { return m_failure->what; }

private:
    std::optional<Failure> m_failure;
};

} // namespace quillon
