#include "server/connection_limits.h"

#include <gtest/gtest.h>

using namespace kivoro::backend;

namespace {

struct Connections {
    std::shared_ptr<ConnectionLimits> limits = ConnectionLimits::create({ .per_address = 2, .total = 3, .sockets_per_user = 1 });
    int closed = 0;

    std::shared_ptr<ConnectionLimits::Slot> open(std::string const& address)
    {
        auto slot = limits->admit(address);
        if (slot)
            slot->on_evict([this] { ++closed; });
        return slot;
    }
};

}

TEST(ConnectionLimits, ANewcomerTakesTheOldestIdleSlotOfItsAddress)
{
    Connections connections;
    auto first = connections.open("127.0.0.1");
    auto second = connections.open("127.0.0.1");
    auto third = connections.open("127.0.0.1");
    ASSERT_TRUE(third) << "idle connections make room";
    EXPECT_EQ(connections.closed, 1);

    // Connections answering a request are never closed for a newcomer.
    second->set_idle(false);
    third->set_idle(false);
    EXPECT_FALSE(connections.open("127.0.0.1"));
    EXPECT_EQ(connections.closed, 1);

    // The evicted one's own end does not free a second place.
    first.reset();
    EXPECT_FALSE(connections.open("127.0.0.1"));
    third.reset();
    EXPECT_TRUE(connections.open("127.0.0.1"));
}

TEST(ConnectionLimits, ASocketBoundToAUserLeavesItsAddressCount)
{
    Connections connections;
    auto socket = connections.open("127.0.0.1");
    auto other = connections.open("127.0.0.1");
    ASSERT_TRUE(socket->bind_to_user("ana"));
    socket->set_idle(true); // bound sockets are not idle connections
    other->set_idle(false);
    auto next = connections.open("127.0.0.1");
    ASSERT_TRUE(next) << "the address has room again";
    EXPECT_EQ(connections.closed, 0);
    EXPECT_FALSE(next->bind_to_user("ana")) << "ana has one socket at most";
    EXPECT_TRUE(next->bind_to_user("bia"));

    // Over the total with no idle connection anywhere, a newcomer is refused; with one, the oldest makes room.
    EXPECT_FALSE(connections.open("10.0.0.2"));
    next.reset();
    auto elsewhere = connections.open("10.0.0.2");
    ASSERT_TRUE(elsewhere);
    EXPECT_TRUE(connections.open("10.0.0.3"));
    EXPECT_EQ(connections.closed, 1);
}
