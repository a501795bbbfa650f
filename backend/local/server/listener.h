/*
 * Declares the object that owns the listening socket and what each new session is given. create()
 * already binds and listens, so a port conflict shows up there as an Error, but connections are
 * accepted only after start(). stop() closes the acceptor and leaves running sessions alone.
 */
#pragma once

#include "server/connection_limits.h"
#include "server/http_session.h"
#include "server/router.h"
#include "util/result.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <memory>

namespace kivoro::backend {

using kivoro::Error;
using kivoro::Result;

// Accepts connections on the loopback port and starts one HTTP session for each, within the connection caps.
class Listener {
public:
    // The constructor is private, so a Listener can only exist with a socket that is already
    // listening.
    static Result<std::shared_ptr<Listener>> create(boost::asio::io_context&, int port, std::shared_ptr<Router const>,
        std::shared_ptr<HandlerThreads> handlers, ConnectionLimits::Caps);
    void start();
    void stop();
    int port() const { return m_port; }

private:
    Listener(boost::asio::io_context& io, boost::asio::ip::tcp::acceptor acceptor, std::shared_ptr<Router const> router,
        std::shared_ptr<HandlerThreads> handlers, std::shared_ptr<ConnectionLimits> limits, int port)
        : m_io(io)
        , m_acceptor(std::move(acceptor))
        , m_router(std::move(router))
        , m_handlers(std::move(handlers))
        , m_limits(std::move(limits))
        , m_port(port)
    {
    }

    // Not owned: the context has to outlive the Listener.
    boost::asio::io_context& m_io;
    boost::asio::ip::tcp::acceptor m_acceptor;
    std::shared_ptr<Router const> m_router;
    std::shared_ptr<HandlerThreads> m_handlers;
    // Shared with the accept loop, which asks it for a slot for each connection.
    std::shared_ptr<ConnectionLimits> m_limits;
    // The port really bound, which differs from the requested one when that was 0.
    int m_port;
};

}
