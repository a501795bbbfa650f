#include "realtime/join_queue.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using namespace kivoro::backend::realtime;

namespace {

// One serving thread held on a gate, so everything submitted meanwhile is
// queued and the serving order is exact.
struct GatedQueue {
    JoinQueue queue { 1 };
    std::promise<void> gate;
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<std::string> ran;
    std::set<JoinQueue::SocketId> sockets;

    GatedQueue()
    {
        queue.submit(0, "gate", [future = gate.get_future().share()] { future.wait(); });
    }

    void add(JoinQueue::SocketId socket, std::string const& topic, std::string const& label)
    {
        sockets.insert(socket);
        queue.submit(socket, topic, [this, label] {
            std::lock_guard lock(mutex);
            ran.push_back(label);
        });
    }

    // Opens the gate and waits until every socket got through its queue.
    std::vector<std::string> run_all()
    {
        size_t remaining = sockets.size();
        for (auto socket : sockets) {
            queue.submit(socket, "end of queue", [&] {
                std::lock_guard lock(mutex);
                --remaining;
                finished.notify_one();
            });
        }
        gate.set_value();
        std::unique_lock lock(mutex);
        finished.wait(lock, [&] { return remaining == 0; });
        return ran;
    }
};

}

TEST(JoinQueue, ServesAVictimBetweenTheChecksOfAFlood)
{
    GatedQueue gated;
    constexpr int flood = 50;
    for (int i = 0; i < flood; ++i)
        gated.add(1, "messages:" + std::to_string(i), "flood");
    gated.add(2, "messages:victim", "victim");

    auto ran = gated.run_all();
    ASSERT_EQ(ran.size(), flood + 1u);
    auto victim = std::find(ran.begin(), ran.end(), "victim") - ran.begin();
    // Its turn comes after one check of the flood, not after all of them.
    EXPECT_EQ(victim, 1);
}

TEST(JoinQueue, KeepsOneCheckPerTopicAndForgetsLeftTopicsAndClosedSockets)
{
    GatedQueue gated;
    gated.add(1, "messages:a", "first join of a");
    gated.add(1, "messages:b", "b");
    gated.add(1, "messages:a", "second join of a");
    gated.add(1, "messages:c", "c, then left");
    gated.queue.cancel(1, "messages:c");
    gated.add(2, "messages:a", "closed socket");
    gated.queue.drop(2);

    EXPECT_EQ(gated.run_all(), (std::vector<std::string> { "second join of a", "b" }));
}
