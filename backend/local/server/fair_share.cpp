#include "server/fair_share.h"

#include <boost/asio/post.hpp>

namespace kivoro::backend {

FairShare::FairShare(boost::asio::any_io_executor threads, size_t thread_count, size_t per_key)
    : m_threads(std::move(threads))
    , m_thread_count(thread_count)
    , m_per_key(per_key)
{
}

void FairShare::run(std::string const& key, std::function<void()> job)
{
    std::lock_guard lock(m_mutex);
    auto& caller = m_callers[key];
    if (caller.waiting.empty() && caller.running < m_per_key && m_running < m_thread_count) {
        start_locked(key, caller, std::move(job));
        return;
    }
    if (caller.waiting.empty())
        m_waiting_keys.push_back(key);
    caller.waiting.push_back(std::move(job));
}

void FairShare::start_locked(std::string const& key, Caller& caller, std::function<void()> job)
{
    ++m_running;
    ++caller.running;
    caller.last_started = ++m_started;
    boost::asio::post(m_threads, [this, key, job = std::move(job)] {
        job();
        finished(key);
    });
}

void FairShare::finished(std::string const& key)
{
    std::lock_guard lock(m_mutex);
    --m_running;
    if (auto it = m_callers.find(key); it != m_callers.end() && --it->second.running == 0 && it->second.waiting.empty())
        m_callers.erase(it);
    if (m_running >= m_thread_count)
        return;
    // The waiting key under its share that started a handler least recently (or never) gets the free thread.
    auto next = m_waiting_keys.end();
    for (auto it = m_waiting_keys.begin(); it != m_waiting_keys.end(); ++it) {
        auto const& caller = m_callers[*it];
        if (caller.running < m_per_key && (next == m_waiting_keys.end() || caller.last_started < m_callers[*next].last_started))
            next = it;
    }
    if (next == m_waiting_keys.end())
        return;
    auto chosen = *next;
    auto& caller = m_callers[chosen];
    auto job = std::move(caller.waiting.front());
    caller.waiting.pop_front();
    if (caller.waiting.empty())
        m_waiting_keys.erase(next);
    start_locked(chosen, caller, std::move(job));
}

}
