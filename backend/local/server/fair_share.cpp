#include "server/fair_share.h"

#include "db/query_priority.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <cmath>

namespace kivoro::backend {

// Below this a caller with nothing running is as good as new and may be forgotten.
static constexpr double FORGOTTEN_LOAD = 0.05;

FairShare::FairShare(boost::asio::any_io_executor threads, size_t thread_count, size_t per_key, std::function<Clock::time_point()> clock)
    : m_threads(std::move(threads))
    , m_thread_count(thread_count)
    , m_per_key(per_key)
    , m_clock(std::move(clock))
{
}

void FairShare::observe_locked(Caller& caller, Clock::time_point now) const
{
    if (caller.load_at == Clock::time_point {}) {
        caller.load_at = now;
        return;
    }
    std::chrono::duration<double> elapsed = std::max(now - caller.load_at, Clock::duration::zero());
    auto kept = std::exp(-elapsed / LOAD_WINDOW);
    caller.load = static_cast<double>(caller.running) + (caller.load - static_cast<double>(caller.running)) * kept;
    caller.load_at = now;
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
    observe_locked(caller, m_clock());
    auto priority = caller.load > HEAVY_LOAD ? QueryPriority::Background : QueryPriority::Normal;
    ++m_running;
    ++caller.running;
    caller.last_started = ++m_started;
    boost::asio::post(m_threads, [this, key, priority, job = std::move(job)] {
        {
            QueryPriorityScope scope(priority);
            job();
        }
        finished(key);
    });
}

void FairShare::forget_idle_locked(Clock::time_point now)
{
    for (auto it = m_callers.begin(); it != m_callers.end();) {
        auto& caller = it->second;
        bool idle = caller.running == 0 && caller.waiting.empty();
        if (idle)
            observe_locked(caller, now);
        it = idle && caller.load < FORGOTTEN_LOAD ? m_callers.erase(it) : std::next(it);
    }
    m_sweep_above = std::max<size_t>(1024, 2 * m_callers.size());
}

void FairShare::finished(std::string const& key)
{
    std::lock_guard lock(m_mutex);
    auto now = m_clock();
    --m_running;
    if (auto it = m_callers.find(key); it != m_callers.end()) {
        observe_locked(it->second, now);
        // A caller is remembered while its recent load still counts.
        if (--it->second.running == 0 && it->second.waiting.empty() && it->second.load < FORGOTTEN_LOAD)
            m_callers.erase(it);
    }
    if (m_callers.size() > m_sweep_above)
        forget_idle_locked(now);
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
