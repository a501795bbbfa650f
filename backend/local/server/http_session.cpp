#include "server/http_session.h"

#include "server/cors.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <chrono>

#include "realtime/realtime_service.h"

namespace kivoro::backend {

namespace beast = boost::beast;
namespace net = boost::asio;

// A whole header must arrive within this; it also ends idle keep-alive connections.
static constexpr auto HEADER_TIMEOUT = std::chrono::seconds(10);
// The largest body at a slow but working connection's pace.
static constexpr auto BODY_TIMEOUT = std::chrono::seconds(60);
// Long filter lists live in the request line: 1000 ids fit, with room for the headers.
static constexpr size_t HEADER_LIMIT = 64 << 10;
static constexpr uint64_t BODY_LIMIT = 8ull << 20;       // table rows and auth forms
static constexpr uint64_t UPLOAD_BODY_LIMIT = 20ull << 20; // the bucket's own limit is checked by storage

static uint64_t body_limit_for(beast::string_view target)
{
    return target.starts_with("/storage/v1/") ? UPLOAD_BODY_LIMIT : BODY_LIMIT;
}

static HttpResponse too_large(HttpRequest const& request)
{
    bool storage = std::string_view(request.target().data(), request.target().size()).starts_with("/storage/v1/");
    auto response = storage
        ? json_response(http::status::payload_too_large, { { "statusCode", "413" }, { "error", "Payload too large" }, { "message", "The object exceeded the maximum allowed size" } })
        : json_response(http::status::payload_too_large, { { "code", "PGRST413" }, { "message", "Payload Too Large" }, { "details", nullptr }, { "hint", nullptr } });
    apply_cors(request, response);
    response.keep_alive(false);
    return response;
}

static HttpResponse header_too_large()
{
    auto response = json_response(http::status::request_header_fields_too_large,
        { { "message", "Request header larger than " + std::to_string(HEADER_LIMIT >> 10) + " KiB" } });
    response.keep_alive(false);
    return response;
}

// The edge of request handling: nothing a request does may take the process down.
static HttpResponse answer(Router const& router, HttpRequest const& request, std::string const& peer)
{
    try {
        return router.handle(request, peer);
    } catch (std::exception const& error) {
        auto response = json_response(http::status::internal_server_error, { { "message", "internal error" } });
        apply_cors(request, response);
        return response;
    }
}

net::awaitable<void> run_http_session(beast::tcp_stream stream, std::shared_ptr<Router const> router, net::any_io_executor blocking,
    std::unique_ptr<ConnectionLimits::Ticket> ticket)
{
    // `ticket` holds this connection's slot until the session ends.
    beast::error_code peer_error;
    auto peer = stream.socket().remote_endpoint(peer_error).address().to_string();
    beast::flat_buffer buffer;
    beast::error_code ec;
    auto with_error = net::redirect_error(net::use_awaitable, ec);
    for (;;) {
        http::request_parser<http::string_body> parser;
        parser.header_limit(HEADER_LIMIT);
        // Beast compares Content-Length with the limit while reading the header, so start from the largest one.
        parser.body_limit(UPLOAD_BODY_LIMIT);
        stream.expires_after(HEADER_TIMEOUT);
        co_await http::async_read_header(stream, buffer, parser, with_error);
        if (ec == http::error::header_limit) {
            auto response = header_too_large();
            response.prepare_payload();
            co_await http::async_write(stream, response, with_error);
            break;
        }
        bool too_big = ec == http::error::body_limit
            || (!ec && parser.content_length() && *parser.content_length() > body_limit_for(parser.get().target()));
        if (!ec && !too_big) {
            if (!parser.content_length())
                parser.body_limit(body_limit_for(parser.get().target()));
            stream.expires_after(BODY_TIMEOUT);
            co_await http::async_read(stream, buffer, parser, with_error);
            too_big = ec == http::error::body_limit;
        }
        if (too_big) {
            // Answer before closing, so the client sees why; the rest of the body is never read.
            auto response = too_large(parser.get());
            response.prepare_payload();
            co_await http::async_write(stream, response, with_error);
            break;
        }
        if (ec)
            break;
        HttpRequest request = parser.release();

        if (Router::is_realtime_websocket(request)) {
            stream.expires_never();
            // FIXME: websockets leave the connection caps here; realtime bounds its own sockets.
            router->realtime().accept_websocket(std::move(stream), std::move(request));
            co_return;
        }

        HttpResponse response = co_await net::co_spawn(
            blocking, [&]() -> net::awaitable<HttpResponse> { co_return answer(*router, request, peer); }, net::use_awaitable);
        response.version(request.version());
        response.keep_alive(request.keep_alive() && response.keep_alive());
        if (request.method() == http::verb::head) {
            auto length = response.body().size();
            response.body().clear();
            response.content_length(length);
        } else {
            response.prepare_payload();
        }
        bool close = response.need_eof();
        stream.expires_after(BODY_TIMEOUT);
        co_await http::async_write(stream, response, with_error);
        if (ec || close)
            break;
    }
    beast::error_code ignored;
    stream.socket().shutdown(net::ip::tcp::socket::shutdown_send, ignored);
}

}
