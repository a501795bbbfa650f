#pragma once

#include <string>
#include <utility>
#include <variant>

namespace kivoro {

// The plain error of the lower layers (files, processes, the cluster).
struct Error {
    std::string message;
};

// Errors are values: every fallible call returns a Result and callers propagate with TRY.
template<typename T, typename E = Error>
class [[nodiscard]] Result {
public:
    Result(T value)
        : m_value(std::in_place_index<0>, std::move(value))
    {
    }
    Result(E error)
        : m_value(std::in_place_index<1>, std::move(error))
    {
    }

    bool is_error() const { return m_value.index() == 1; }
    T& value() { return std::get<0>(m_value); }
    T const& value() const { return std::get<0>(m_value); }
    T release_value() { return std::move(std::get<0>(m_value)); }
    E const& error() const { return std::get<1>(m_value); }
    E release_error() { return std::move(std::get<1>(m_value)); }

private:
    std::variant<T, E> m_value;
};

template<typename E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(E error)
        : m_error(std::move(error))
        , m_has_error(true)
    {
    }

    bool is_error() const { return m_has_error; }
    void release_value() { }
    E const& error() const { return m_error; }
    E release_error() { return std::move(m_error); }

private:
    E m_error {};
    bool m_has_error { false };
};

}

// Propagates the error of a Result to the caller, or yields its value.
#define TRY(expression)                           \
    ({                                            \
        auto&& _try_result = (expression);        \
        if (_try_result.is_error())               \
            return _try_result.release_error();   \
        _try_result.release_value();              \
    })
