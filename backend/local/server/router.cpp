/*
 * Answers a request in a fixed order: CORS preflight, path decoding, the realtime broadcast path,
 * then the mounted services. Whatever dispatch() returns, errors included, passes through
 * handle(), which adds the CORS headers. Websocket upgrades are recognised by a separate static
 * test that does not use the mounts.
 */
#include "server/router.h"

#include "server/cors.h"

#include <boost/beast/websocket/rfc6455.hpp>

#include "realtime/realtime_service.h"

namespace kivoro::backend {

static constexpr std::string_view REALTIME_WEBSOCKET_PATH = "/realtime/v1/websocket";
static constexpr std::string_view REALTIME_BROADCAST_PATH = "/realtime/v1/api/broadcast";

void Router::mount(std::string prefix, std::shared_ptr<Service> service)
{
    // Mounts are tried in the order they were added and the first match wins, so a longer prefix
    // must be mounted before a shorter one it begins with.
    m_mounts.push_back({ std::move(prefix), std::move(service) });
}

bool Router::is_realtime_websocket(HttpRequest const& request)
{
    if (!boost::beast::websocket::is_upgrade(request))
        return false;
    auto target = split_target(std::string_view(request.target().data(), request.target().size()));
    return target.path == REALTIME_WEBSOCKET_PATH || target.path == std::string(REALTIME_WEBSOCKET_PATH) + "/";
}

static HttpResponse not_found()
{
    return json_response(http::status::not_found, { { "message", "no Route matched with those values" } });
}

HttpResponse Router::dispatch(HttpRequest const& request, std::string_view peer) const
{
    // Preflights are answered for any path, before a service sees them.
    if (request.method() == http::verb::options)
        return cors_preflight(request);
    auto target = split_target(std::string_view(request.target().data(), request.target().size()));
    std::string path;
    // The query was cut off first, so an encoded '?' cannot start one; '+' stays literal in a
    // path.
    if (!percent_decode(target.path, path, false))
        return json_response(http::status::bad_request, { { "message", "malformed request path" } });

    if (path == REALTIME_BROADCAST_PATH)
        return m_realtime->handle_broadcast(request);
    for (auto const& mount : m_mounts) {
        // With the prefix "/a/v1", the path "/a/v1/x" reaches the service as "/x". The view points
        // into the local path and is valid only during the call.
        if (path.compare(0, mount.prefix.size(), mount.prefix) == 0)
            return mount.service->handle_from(request, std::string_view(path).substr(mount.prefix.size()), peer);
    }
    return not_found();
}

HttpResponse Router::handle(HttpRequest const& request, std::string_view peer) const
{
    auto response = dispatch(request, peer);
    apply_cors(request, response);
    return response;
}

}
