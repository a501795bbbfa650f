#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace kivoro::backend::realtime {

// What one sender may broadcast. A page sends a typing notice every few seconds; a voice join sends an offer or
// answer and about five candidates for each peer at once, so a room of 16 is about 90 signals: the burst leaves
// room for rooms well past the size where the mesh runs out of processor. SDP stays well under 16 KiB, and the
// byte allowance below is what keeps a receiver's queue safe.
constexpr size_t MAX_BROADCAST_PAYLOAD_BYTES = 64 << 10;
constexpr double BROADCAST_BURST = 400;
constexpr double BROADCASTS_PER_SECOND = 20;
// Far below the 32 MiB a receiver may fall behind, so no sender alone can fill a reader's queue.
constexpr double BROADCAST_BYTES_BURST = 1 << 20;
constexpr double BROADCAST_BYTES_PER_SECOND = 256 << 10;

// Token buckets of one sender's broadcasts, in messages and in bytes. Not thread-safe: see SendAllowances.
class SendAllowance {
public:
    using Clock = std::chrono::steady_clock;

    explicit SendAllowance(Clock::time_point now = Clock::now())
        : m_last(now)
    {
    }

    bool try_send(size_t bytes, Clock::time_point now)
    {
        refill(now);
        if (m_messages < 1 || m_bytes < static_cast<double>(bytes))
            return false;
        m_messages -= 1;
        m_bytes -= static_cast<double>(bytes);
        return true;
    }

    // Full again: the same as a sender never seen, so it may be forgotten.
    bool full_at(Clock::time_point now)
    {
        refill(now);
        return m_messages >= BROADCAST_BURST && m_bytes >= BROADCAST_BYTES_BURST;
    }

private:
    void refill(Clock::time_point now)
    {
        std::chrono::duration<double> elapsed = std::max(now - m_last, Clock::duration::zero());
        m_last = std::max(now, m_last);
        m_messages = std::min(BROADCAST_BURST, m_messages + elapsed.count() * BROADCASTS_PER_SECOND);
        m_bytes = std::min(BROADCAST_BYTES_BURST, m_bytes + elapsed.count() * BROADCAST_BYTES_PER_SECOND);
    }

    double m_messages { BROADCAST_BURST };
    double m_bytes { BROADCAST_BYTES_BURST };
    Clock::time_point m_last;
};

// Every sender's allowance, by holder. A user holds one, drawn on by all of their sockets and their HTTP
// broadcasts: sockets are cheap to open (up to the per-user cap), so an allowance per socket would multiply.
class SendAllowances {
public:
    using Clock = SendAllowance::Clock;

    bool try_send(std::string const& holder, size_t bytes, Clock::time_point now = Clock::now());

private:
    std::mutex m_mutex;
    std::unordered_map<std::string, SendAllowance> m_holders;
    size_t m_sweep_above { 1024 };
};

// Whose allowance a message spends: the user's when it names one, else `otherwise` (a socket, or a role over HTTP).
inline std::string allowance_holder(std::optional<std::string> const& user_id, std::string otherwise)
{
    return user_id ? "user " + *user_id : std::move(otherwise);
}

// One holder's allowance, as the broadcast and presence checks spend it.
struct AllowanceOf {
    SendAllowances& allowances;
    std::string holder;

    bool try_send(size_t bytes) const { return allowances.try_send(holder, bytes); }
};

}
