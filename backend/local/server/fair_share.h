#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace kivoro::backend {

// Hands request handlers to the blocking threads so that no caller holds more than its share of them: each key (a
// user, or a client or account without one) runs at most `per_key` handlers at once, and a thread that frees up
// goes to the waiting key that started a handler least recently. A user running into statement timeouts then slows
// only their own requests.
// A key that has kept more than HEAVY_LOAD handlers busy on average over the last seconds runs its jobs with
// QueryPriority::Background: a page's burst or one stream of requests never does, a flood of heavy ones soon does.
class FairShare {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr double HEAVY_LOAD = 1.5;
    static constexpr std::chrono::duration<double> LOAD_WINDOW = std::chrono::seconds(1);

    FairShare(boost::asio::any_io_executor threads, size_t thread_count, size_t per_key, std::function<Clock::time_point()> clock = Clock::now);
    FairShare(FairShare const&) = delete;
    FairShare& operator=(FairShare const&) = delete;

    void run(std::string const& key, std::function<void()> job);

private:
    struct Caller {
        std::deque<std::function<void()>> waiting;
        size_t running { 0 };
        uint64_t last_started { 0 };
        double load { 0 }; // handlers running, averaged over about LOAD_WINDOW
        Clock::time_point load_at {};
    };
    void start_locked(std::string const& key, Caller&, std::function<void()> job);
    void finished(std::string const& key);
    // Brings the caller's average up to now, before its running count changes.
    void observe_locked(Caller&, Clock::time_point now) const;
    void forget_idle_locked(Clock::time_point now);

    boost::asio::any_io_executor m_threads;
    size_t m_thread_count;
    size_t m_per_key;
    std::function<Clock::time_point()> m_clock;
    std::mutex m_mutex;
    size_t m_running { 0 };
    std::unordered_map<std::string, Caller> m_callers;
    uint64_t m_started { 0 };
    std::vector<std::string> m_waiting_keys;
    size_t m_sweep_above { 1024 };
};

}
