#pragma once

#include <boost/asio/any_io_executor.hpp>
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
class FairShare {
public:
    FairShare(boost::asio::any_io_executor threads, size_t thread_count, size_t per_key);
    FairShare(FairShare const&) = delete;
    FairShare& operator=(FairShare const&) = delete;

    void run(std::string const& key, std::function<void()> job);

private:
    struct Caller {
        std::deque<std::function<void()>> waiting;
        size_t running { 0 };
        uint64_t last_started { 0 };
    };
    void start_locked(std::string const& key, Caller&, std::function<void()> job);
    void finished(std::string const& key);

    boost::asio::any_io_executor m_threads;
    size_t m_thread_count;
    size_t m_per_key;
    std::mutex m_mutex;
    size_t m_running { 0 };
    std::unordered_map<std::string, Caller> m_callers;
    uint64_t m_started { 0 };
    std::vector<std::string> m_waiting_keys;
};

}
