#pragma once

#include "server/router.h"
#include "util/result.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <memory>

namespace kivoro::backend {

using kivoro::Error;
using kivoro::Result;

// Accepts connections on the loopback port and starts one HTTP session for each.
class Listener {
public:
    static Result<std::shared_ptr<Listener>> create(boost::asio::io_context&, int port, std::shared_ptr<Router const>);
    void start();
    void stop();
    int port() const { return m_port; }

private:
    Listener(boost::asio::io_context& io, boost::asio::ip::tcp::acceptor acceptor, std::shared_ptr<Router const> router, int port)
        : m_io(io)
        , m_acceptor(std::move(acceptor))
        , m_router(std::move(router))
        , m_port(port)
    {
    }

    boost::asio::io_context& m_io;
    boost::asio::ip::tcp::acceptor m_acceptor;
    std::shared_ptr<Router const> m_router;
    int m_port;
};

}
