#pragma once

#include <concepts>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace kivoro {

// A layer opts in to turning a lower layer's error into its own by specialising this with a static `convert`;
// TRY then propagates the lower error straight into a Result of the upper one.
template<typename To, typename From>
struct ErrorConversion;

template<typename To, typename From>
concept ConvertibleError = requires(From const& from) {
    { ErrorConversion<To, From>::convert(from) } -> std::same_as<To>;
};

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
    template<typename From>
        requires ConvertibleError<E, std::remove_cvref_t<From>>
    Result(From const& error)
        : m_value(std::in_place_index<1>, ErrorConversion<E, std::remove_cvref_t<From>>::convert(error))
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
    template<typename From>
        requires ConvertibleError<E, std::remove_cvref_t<From>>
    Result(From const& error)
        : m_error(ErrorConversion<E, std::remove_cvref_t<From>>::convert(error))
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
