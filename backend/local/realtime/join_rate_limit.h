#pragma once

#include <algorithm>
#include <chrono>

namespace kivoro::backend::realtime {

// A page opens its handful of channels at once and then switches one at a
// time; a reconnect rejoins them all together. Anything faster is a flood.
constexpr double JOIN_BURST = 30;
constexpr double JOINS_PER_SECOND = 5;

// Token bucket of one socket's joins; used on the socket's strand only.
class JoinRateLimit {
public:
    using Clock = std::chrono::steady_clock;

    bool try_join(Clock::time_point now = Clock::now())
    {
        std::chrono::duration<double> elapsed = now - m_last;
        m_last = now;
        m_tokens = std::min(JOIN_BURST, m_tokens + elapsed.count() * JOINS_PER_SECOND);
        if (m_tokens < 1)
            return false;
        m_tokens -= 1;
        return true;
    }

private:
    double m_tokens { JOIN_BURST };
    Clock::time_point m_last { Clock::now() };
};

}
