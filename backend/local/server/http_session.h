#pragma once

#include "server/connection_limits.h"
#include "server/router.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <memory>

namespace kivoro::backend {

// Serves the requests of one keep-alive connection, or hands it to realtime on a websocket upgrade.
// Handlers block (database, password hashing), so they run on `blocking`, never on the threads that serve sockets.
boost::asio::awaitable<void> run_http_session(boost::beast::tcp_stream stream, std::shared_ptr<Router const> router,
    boost::asio::any_io_executor blocking, std::unique_ptr<ConnectionLimits::Ticket> ticket);

}
