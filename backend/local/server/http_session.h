#pragma once

#include "server/router.h"

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <memory>

namespace kivoro::backend {

// Serves the requests of one keep-alive connection, or hands it to realtime on a websocket upgrade.
boost::asio::awaitable<void> run_http_session(boost::beast::tcp_stream stream, std::shared_ptr<Router const> router);

}
