#pragma once

#include "channel_join.h"

#include <memory>

namespace kivoro::backend {
class PgPool;
}

namespace kivoro::backend::realtime {

struct ChannelAccess {
    bool read { false };
    bool broadcast { false };
    bool presence { false };
};

// The join guards that ask PostgreSQL: the realtime.messages policies,
// evaluated as the subscriber, and whether the requested tables are published.
// Blocking: called off the socket threads.
class DatabaseGuards {
public:
    explicit DatabaseGuards(std::shared_ptr<PgPool> pool)
        : m_pool(std::move(pool))
    {
    }

    [[nodiscard]] Result<ChannelAccess, JoinError> channel_access(std::string const& sub_topic, Subject const&);
    // Private channels: refuses a subject that may not read, and records what it may send.
    [[nodiscard]] Result<void, JoinError> authorize(ChannelState&);

private:
    [[nodiscard]] Result<void, JoinError> check_published(ChannelState const&);

    std::shared_ptr<PgPool> m_pool;
};

}
