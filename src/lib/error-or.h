#pragma once

#include <string>
#include <utility>
#include <variant>

namespace kivoro {

// A failure carried as a value; its text is what the pages receive when a bridge call rejects.
struct Error {
    std::string message;
};

inline Error make_error(std::string message) { return Error { std::move(message) }; }

template<typename T>
class [[nodiscard]] ErrorOr {
public:
    ErrorOr(T value) : m_value(std::move(value)) { }
    ErrorOr(Error error) : m_value(std::move(error)) { }

    bool is_error() const { return std::holds_alternative<Error>(m_value); }
    explicit operator bool() const { return !is_error(); }

    T& value() { return std::get<T>(m_value); }
    T const& value() const { return std::get<T>(m_value); }
    T release_value() { return std::move(std::get<T>(m_value)); }
    Error const& error() const { return std::get<Error>(m_value); }
    Error release_error() { return std::move(std::get<Error>(m_value)); }

private:
    std::variant<T, Error> m_value;
};

struct Empty { };

template<>
class [[nodiscard]] ErrorOr<void> : public ErrorOr<Empty> {
public:
    ErrorOr() : ErrorOr<Empty>(Empty {}) { }
    ErrorOr(Error error) : ErrorOr<Empty>(std::move(error)) { }
};

}

// Propagates a failure to the caller, otherwise yields the value (GCC/Clang statement expression).
#define TRY(expression)                                   \
    ({                                                    \
        auto _try_result = (expression);                  \
        if (_try_result.is_error())                       \
            return _try_result.release_error();           \
        std::move(_try_result.value());                   \
    })
