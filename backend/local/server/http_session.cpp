#include "server/http_session.h"

#include "server/cors.h"

#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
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

// Runs the request's handler within its caller's share of the handler threads, then resumes on the session's strand.
static net::awaitable<HttpResponse> answer_within_share(HandlerThreads& handlers, Router const& router, HttpRequest const& request, std::string const& peer)
{
    auto strand = co_await net::this_coro::executor;
    auto key = handlers.share_key(request, peer);
    co_return co_await net::async_initiate<decltype(net::use_awaitable), void(HttpResponse)>(
        [&](auto handler) {
            // std::function needs a copyable job; the completion handler only moves.
            auto shared = std::make_shared<decltype(handler)>(std::move(handler));
            handlers.share.run(key, [&router, &request, &peer, strand, shared] {
                auto response = answer(router, request, peer);
                net::post(strand, [shared, response = std::move(response)]() mutable { (*shared)(std::move(response)); });
            });
        },
        net::use_awaitable);
}

net::awaitable<void> run_http_session(beast::tcp_stream stream, std::shared_ptr<Router const> router, std::shared_ptr<HandlerThreads> handlers,
    std::shared_ptr<ConnectionLimits::Slot> slot)
{
    // `slot` holds this connection's place until the session (or the websocket it becomes) ends. Made room for, the
    // connection is closed on its own strand, where this coroutine runs.
    auto alive = std::make_shared<beast::tcp_stream*>(&stream);
    slot->on_evict([weak = std::weak_ptr(alive), executor = stream.get_executor()] {
        net::post(executor, [weak] {
            if (auto stream = weak.lock()) {
                beast::error_code ignored;
                (*stream)->socket().close(ignored);
            }
        });
    });
    beast::error_code peer_error;
    auto peer = stream.socket().remote_endpoint(peer_error).address().to_string();
    beast::flat_buffer buffer;
    beast::error_code ec;
    auto with_error = net::redirect_error(net::use_awaitable, ec);
    for (;;) {
        slot->set_idle(true);
        http::request_parser<http::string_body> parser;
        parser.header_limit(HEADER_LIMIT);
        // Beast compares Content-Length with the limit while reading the header, so start from the largest one.
        parser.body_limit(UPLOAD_BODY_LIMIT);
        stream.expires_after(HEADER_TIMEOUT);
        co_await http::async_read_header(stream, buffer, parser, with_error);
        if (!ec)
            slot->set_idle(false); // a request is on its way: no longer idle, even while a large body arrives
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
            alive.reset();
            router->realtime().accept_websocket(std::move(stream), std::move(request), std::move(slot));
            co_return;
        }

        HttpResponse response = co_await answer_within_share(*handlers, *router, request, peer);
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
