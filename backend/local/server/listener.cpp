/*
 * Opens a loopback acceptor and runs one coroutine that turns accepted sockets into detached HTTP
 * sessions. Each socket must get a slot from the shared ConnectionLimits before its session
 * starts, and the session then holds that slot. Accept errors only delay the loop; closing the
 * acceptor is what ends it.
 */
#include "server/listener.h"

#include "server/http_session.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace kivoro::backend {

namespace net = boost::asio;
using tcp = net::ip::tcp;

static constexpr auto ACCEPT_ERROR_PAUSE = std::chrono::milliseconds(100);

Result<std::shared_ptr<Listener>> Listener::create(net::io_context& io, int port, std::shared_ptr<Router const> router,
    std::shared_ptr<HandlerThreads> handlers, ConnectionLimits::Caps caps)
{
    boost::system::error_code ec;
    tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port));
    tcp::acceptor acceptor(io);
    // Each step runs only if the ones before it succeeded, so ec still holds the first failure
    // when the message is built.
    acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec)
        acceptor.bind(endpoint, ec);
    if (!ec)
        acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec)
        return Error { "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + ec.message() };
    // Asked from the socket because port 0 lets the system choose a free one.
    int bound = acceptor.local_endpoint().port();
    return std::shared_ptr<Listener>(new Listener(io, std::move(acceptor), std::move(router), std::move(handlers), ConnectionLimits::create(caps), bound));
}

// The io context and acceptor are plain references into the Listener, which must therefore outlive
// this coroutine; the shared pointers are its own copies.
static net::awaitable<void> accept_loop(net::io_context& io, tcp::acceptor& acceptor, std::shared_ptr<Router const> router,
    std::shared_ptr<HandlerThreads> handlers, std::shared_ptr<ConnectionLimits> limits)
{
    for (;;) {
        // A strand for each connection keeps its handlers from running at the same time, even when
        // several threads run the io context.
        tcp::socket socket(net::make_strand(io));
        boost::system::error_code ec;
        co_await acceptor.async_accept(socket, net::redirect_error(net::use_awaitable, ec));
        // Closing the acceptor aborts a pending accept; the is_open test also catches a close that
        // came during the pause below.
        if (ec == net::error::operation_aborted || !acceptor.is_open())
            co_return;
        if (ec) {
            // Out of descriptors (or memory): retrying at once would spin; a closing connection frees one meanwhile.
            net::steady_timer pause(io, ACCEPT_ERROR_PAUSE);
            co_await pause.async_wait(net::redirect_error(net::use_awaitable, ec));
            continue;
        }
        // Fails when the client has already gone, in which case there is nothing to serve.
        auto peer = socket.remote_endpoint(ec);
        if (ec)
            continue;
        auto slot = limits->admit(peer.address().to_string());
        if (!slot)
            continue; // over a cap with no idle connection to close: the socket closes as it goes out of scope
        socket.set_option(tcp::no_delay(true), ec);
        // Fetched before the socket is moved into the stream, so the session runs on the
        // connection's own strand.
        auto executor = socket.get_executor();
        net::co_spawn(executor, run_http_session(boost::beast::tcp_stream(std::move(socket)), router, handlers, std::move(slot)), net::detached);
    }
}

void Listener::start()
{
    net::co_spawn(m_acceptor.get_executor(), accept_loop(m_io, m_acceptor, m_router, m_handlers, m_limits), net::detached);
}

void Listener::stop()
{
    boost::system::error_code ignored;
    m_acceptor.close(ignored);
}

}
