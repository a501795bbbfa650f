/*
 * Runs submitted work on a fixed set of threads, taking one item per socket in turn. m_queues and
 * m_turns change together under m_mutex: a socket stands in m_turns exactly once while its queue
 * has items, and in neither otherwise. With items a1, a2, a3 of one socket and b1 of the next, the
 * order of service is a1, b1, a2, a3.
 */
#include "join_queue.h"

#include <algorithm>

namespace kivoro::backend::realtime {

JoinQueue::JoinQueue(size_t threads)
{
    for (size_t i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { serve(); });
}

// Queued work is discarded, but work already running is waited for, so the queue must not be
// destroyed from one of its own threads.
JoinQueue::~JoinQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queues.clear();
        m_turns.clear();
    }
    m_ready.notify_all();
    for (auto& thread : m_threads)
        thread.join();
}

void JoinQueue::submit(SocketId socket, std::string const& topic, std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        auto& queue = m_queues[socket];
        auto queued = std::find_if(queue.begin(), queue.end(), [&](Item const& item) { return item.topic == topic; });
        // Only waiting work can be replaced or cancelled; an item that serve has taken is no
        // longer in the queue and runs to its end.
        if (queued != queue.end()) {
            queued->work = std::move(work);
            return;
        }
        if (queue.empty())
            m_turns.push_back(socket);
        queue.push_back(Item { topic, std::move(work) });
    }
    m_ready.notify_one();
}

void JoinQueue::cancel(SocketId socket, std::string const& topic)
{
    std::lock_guard lock(m_mutex);
    auto it = m_queues.find(socket);
    if (it == m_queues.end())
        return;
    std::erase_if(it->second, [&](Item const& item) { return item.topic == topic; });
    if (it->second.empty())
        forget_locked(socket);
}

void JoinQueue::drop(SocketId socket)
{
    std::lock_guard lock(m_mutex);
    if (m_queues.contains(socket))
        forget_locked(socket);
}

// The caller must hold m_mutex.
void JoinQueue::forget_locked(SocketId socket)
{
    m_queues.erase(socket);
    std::erase(m_turns, socket);
}

void JoinQueue::serve()
{
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(m_mutex);
            m_ready.wait(lock, [&] { return m_stopping || !m_turns.empty(); });
            if (m_stopping)
                return;
            SocketId socket = m_turns.front();
            m_turns.pop_front();
            auto& queue = m_queues[socket];
            work = std::move(queue.front().work);
            queue.pop_front();
            if (queue.empty())
                m_queues.erase(socket);
            else
                m_turns.push_back(socket);
        }
        // Runs after the lock is released, so work may block or call submit itself. It must not
        // throw, as an exception leaving a thread ends the process.
        work();
    }
}

}
