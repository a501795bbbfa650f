#include "auth/attempt_limiter.h"

namespace kivoro::backend {

// Past this many keys the expired ones are swept, so random keys cannot grow the map without end.
static constexpr size_t SWEEP_THRESHOLD = 10'000;

bool AttemptLimiter::is_blocked(std::string const& key, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    auto it = m_windows.find(key);
    return it != m_windows.end() && now - it->second.started < m_window && it->second.failures >= m_limit;
}

void AttemptLimiter::record_failure(std::string const& key, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    if (m_windows.size() >= SWEEP_THRESHOLD)
        forget_expired(now);
    auto& window = m_windows[key];
    if (window.failures == 0 || now - window.started >= m_window)
        window = { now, 0 };
    ++window.failures;
}

void AttemptLimiter::forget_expired(Clock::time_point now)
{
    std::erase_if(m_windows, [&](auto const& entry) { return now - entry.second.started >= m_window; });
}

}
