#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace kivoro::backend::realtime {

// The authorization checks that ask the database, queued per socket and served
// round-robin, so one socket's flood waits behind itself and never in front of
// another socket's join. A socket holds at most one queued check per topic.
class JoinQueue {
public:
    using SocketId = uint64_t;

    explicit JoinQueue(size_t threads);
    ~JoinQueue();

    JoinQueue(JoinQueue const&) = delete;
    JoinQueue& operator=(JoinQueue const&) = delete;

    // Queues `work` behind the socket's other checks; a check still queued for
    // the same topic is replaced, in its place.
    void submit(SocketId, std::string const& topic, std::function<void()> work);
    // Forgets the socket's queued check for the topic (the channel was left).
    void cancel(SocketId, std::string const& topic);
    // Forgets every queued check of the socket (it closed).
    void drop(SocketId);

private:
    struct Item {
        std::string topic;
        std::function<void()> work;
    };
    void serve();
    void forget_locked(SocketId);

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::unordered_map<SocketId, std::deque<Item>> m_queues;
    std::deque<SocketId> m_turns; // sockets with queued work, in serving order
    bool m_stopping { false };
    std::vector<std::thread> m_threads;
};

}
