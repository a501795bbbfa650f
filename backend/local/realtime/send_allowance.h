#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>

namespace kivoro::backend::realtime {

// What one sender may broadcast. A page sends a typing notice every few seconds and a voice join a few dozen
// signals at once (offers, answers, candidates of each peer); SDP stays well under 16 KiB.
constexpr size_t MAX_BROADCAST_PAYLOAD_BYTES = 64 << 10;
constexpr double BROADCAST_BURST = 100;
constexpr double BROADCASTS_PER_SECOND = 20;
// Far below the 32 MiB a receiver may fall behind, so no sender alone can fill a reader's queue.
constexpr double BROADCAST_BYTES_BURST = 1 << 20;
constexpr double BROADCAST_BYTES_PER_SECOND = 256 << 10;

// Token buckets of one sender's broadcasts, in messages and in bytes. Not thread-safe: one socket's strand, or a lock.
class SendAllowance {
public:
    using Clock = std::chrono::steady_clock;

    bool try_send(size_t bytes, Clock::time_point now = Clock::now())
    {
        std::chrono::duration<double> elapsed = now - m_last;
        m_last = now;
        m_messages = std::min(BROADCAST_BURST, m_messages + elapsed.count() * BROADCASTS_PER_SECOND);
        m_bytes = std::min(BROADCAST_BYTES_BURST, m_bytes + elapsed.count() * BROADCAST_BYTES_PER_SECOND);
        if (m_messages < 1 || m_bytes < static_cast<double>(bytes))
            return false;
        m_messages -= 1;
        m_bytes -= static_cast<double>(bytes);
        return true;
    }

private:
    double m_messages { BROADCAST_BURST };
    double m_bytes { BROADCAST_BYTES_BURST };
    Clock::time_point m_last { Clock::now() };
};

}
