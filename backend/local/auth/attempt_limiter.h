#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kivoro::backend {

// Counts failures per key (an address, a client) in fixed windows; a key that reached its limit is refused
// until its window ends. Kept in memory: a restart forgives, which an attacker cannot cause.
class AttemptLimiter {
public:
    using Clock = std::chrono::steady_clock;

    AttemptLimiter(size_t limit, std::chrono::seconds window)
        : m_limit(limit)
        , m_window(window)
    {
    }
    bool is_blocked(std::string const& key, Clock::time_point now = Clock::now());
    void record_failure(std::string const& key, Clock::time_point now = Clock::now());

private:
    struct Window {
        Clock::time_point started;
        size_t failures { 0 };
    };
    void forget_expired(Clock::time_point now);

    size_t m_limit;
    std::chrono::seconds m_window;
    std::mutex m_mutex;
    std::unordered_map<std::string, Window> m_windows;
};

}
