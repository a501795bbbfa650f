#pragma once

#include <string>
#include <utility>
#include <variant>

// The host's error values. The names differ from the local backend's (Error, Result, TRY), so a file may
// include both.

namespace kivoro {

// A failure carried as a value; its text is what the pages receive when a bridge call rejects.
struct HostError {
    std::string message;
};

inline HostError make_error(std::string message) { return HostError { std::move(message) }; }

template<typename T>
class [[nodiscard]] ErrorOr {
public:
    ErrorOr(T value) : m_value(std::move(value)) { }
    ErrorOr(HostError error) : m_value(std::move(error)) { }

    bool is_error() const { return std::holds_alternative<HostError>(m_value); }
    explicit operator bool() const { return !is_error(); }

    T& value() { return std::get<T>(m_value); }
    T const& value() const { return std::get<T>(m_value); }
    T release_value() { return std::move(std::get<T>(m_value)); }
    HostError const& error() const { return std::get<HostError>(m_value); }
    HostError release_error() { return std::move(std::get<HostError>(m_value)); }

private:
    std::variant<T, HostError> m_value;
};

namespace detail {
struct NoValue { };
}

template<>
class [[nodiscard]] ErrorOr<void> : public ErrorOr<detail::NoValue> {
public:
    ErrorOr() : ErrorOr<detail::NoValue>(detail::NoValue {}) { }
    ErrorOr(HostError error) : ErrorOr<detail::NoValue>(std::move(error)) { }
};

}

// Propagates a failure to the caller, otherwise yields the value (GCC/Clang statement expression).
#define HOST_TRY(expression)                              \
    ({                                                    \
        auto _host_try_result = (expression);             \
        if (_host_try_result.is_error())                  \
            return _host_try_result.release_error();      \
        std::move(_host_try_result.value());              \
    })
