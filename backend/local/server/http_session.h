#pragma once

#include "server/connection_limits.h"
#include "server/fair_share.h"
#include "server/router.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <functional>
#include <memory>
#include <string>

namespace kivoro::backend {

// The handler threads as HTTP sessions use them: whose share a request takes, and the fair queue in front of them.
struct HandlerThreads {
    using ShareKey = std::function<std::string(HttpRequest const&, std::string_view peer)>;
    HandlerThreads(ShareKey key, boost::asio::any_io_executor threads, size_t thread_count, size_t per_caller)
        : share_key(std::move(key))
        , share(std::move(threads), thread_count, per_caller)
    {
    }

    ShareKey share_key;
    FairShare share;
};

// Serves the requests of one keep-alive connection, or hands it to realtime on a websocket upgrade.
// Handlers block (database, password hashing), so they run on the handler threads, each caller within its share,
// never on the threads that serve sockets.
boost::asio::awaitable<void> run_http_session(boost::beast::tcp_stream stream, std::shared_ptr<Router const> router,
    std::shared_ptr<HandlerThreads> handlers, std::shared_ptr<ConnectionLimits::Slot>);

}
