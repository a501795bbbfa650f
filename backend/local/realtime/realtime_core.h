#pragma once

#include "channel_join.h"
#include "database_guards.h"
#include "join_queue.h"
#include "realtime_hub.h"
#include "send_allowance.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kivoro::backend::realtime {

class WebsocketSession;

// What every socket shares: the hub, the token check, the database guards and
// the threads that run them, and the list of open sockets (for shutdown).
struct RealtimeCore {
    RealtimeCore(std::string publishable_key, TokenVerifier verify, std::shared_ptr<PgPool> pool)
        : publishable_key(std::move(publishable_key))
        , verify_token(std::move(verify))
        , guards(std::move(pool))
    {
    }

    std::string publishable_key;
    TokenVerifier verify_token;
    DatabaseGuards guards;
    RealtimeHub hub;
    // Checks that ask the database wait here, never on a socket thread.
    JoinQueue join_checks { 2 };

    std::atomic<uint64_t> next_owner_id { 1 };
    std::atomic<uint64_t> next_socket_id { 1 };

    // What each sender may still broadcast and track, on sockets and over HTTP.
    SendAllowances send_allowances;

    std::mutex sessions_mutex;
    std::unordered_map<WebsocketSession*, std::weak_ptr<WebsocketSession>> sessions;
};

}
