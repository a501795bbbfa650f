#pragma once

#include <utility>

namespace kivoro {

// Runs a clean-up when the scope ends, on every return path.
template<typename Callback>
class [[nodiscard]] ScopeGuard {
public:
    explicit ScopeGuard(Callback callback)
        : m_callback(std::move(callback))
    {
    }
    ~ScopeGuard() { m_callback(); }
    ScopeGuard(ScopeGuard const&) = delete;
    ScopeGuard& operator=(ScopeGuard const&) = delete;

private:
    Callback m_callback;
};

}
