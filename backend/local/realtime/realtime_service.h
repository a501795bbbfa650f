#pragma once

#include "server/connection_limits.h"

#include "server/backend_context.h"

#include <boost/asio/io_context.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <memory>

namespace kivoro::backend {

namespace realtime {
struct RealtimeCore;
class ChangeFeed;
}

// The realtime protocol of the backend: channel sockets, the change feed and
// the HTTP broadcast endpoint.
class RealtimeService {
public:
    static std::shared_ptr<RealtimeService> create(boost::asio::io_context&, BackendContext const&);
    ~RealtimeService();

    void start(); // after migrations: starts the change feed
    void stop();  // on shutdown, before the cluster stops

    // Takes over a connection whose HTTP upgrade request targets /realtime/v1/websocket.
    // `slot` is the connection's place under the caps; the socket keeps it.
    void accept_websocket(boost::beast::tcp_stream, boost::beast::http::request<boost::beast::http::string_body>, std::shared_ptr<ConnectionLimits::Slot> slot);
    // Answers POST /realtime/v1/api/broadcast.
    boost::beast::http::response<boost::beast::http::string_body> handle_broadcast(boost::beast::http::request<boost::beast::http::string_body> const&);

private:
    RealtimeService(boost::asio::io_context&, BackendContext const&);

    boost::asio::io_context& m_io;
    BackendContext const& m_context;
    std::shared_ptr<realtime::RealtimeCore> m_core;
    std::unique_ptr<realtime::ChangeFeed> m_feed;
};

}
