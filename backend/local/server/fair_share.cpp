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
        m_turns.push_back(key);
    caller.waiting.push_back(std::move(job));
}

void FairShare::start_locked(std::string const& key, Caller& caller, std::function<void()> job)
{
    ++m_running;
    ++caller.running;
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
    // The first waiting key, in turn, that is under its share gets the free thread and goes to the back of the line.
    for (size_t looked = 0, turns = m_turns.size(); looked < turns && m_running < m_thread_count; ++looked) {
        auto next = std::move(m_turns.front());
        m_turns.pop_front();
        auto& caller = m_callers[next];
        if (caller.running >= m_per_key) {
            m_turns.push_back(std::move(next));
            continue;
        }
        auto job = std::move(caller.waiting.front());
        caller.waiting.pop_front();
        if (!caller.waiting.empty())
            m_turns.push_back(next);
        start_locked(next, caller, std::move(job));
        break;
    }
}

}
