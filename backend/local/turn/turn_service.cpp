/*
 * Answers a single endpoint with a JSON list of TURN server entries for callers that present the
 * configured key. The checks run in the order path, method, key, relay, so a caller without the
 * key gets 401 whether or not a relay is running. Name and password are minted anew for each
 * request, and the service keeps no record of them.
 */
#include "turn/turn_service.h"

#include "server/percent_decoding.h"
#include "turn/relay_credentials.h"

#include <chrono>
#include <sodium.h>

namespace kivoro::backend {

static constexpr auto CREDENTIAL_LIFETIME = std::chrono::hours(24);

// Returns the first value for the key that decodes: "a=1&apiKey=xyz" gives "xyz". A pair without
// "=" or with an undecodable value is passed over, and a missing key gives an empty string.
static std::string query_value(std::string_view query, std::string_view key)
{
    while (!query.empty()) {
        auto amp = query.find('&');
        auto pair = query.substr(0, amp);
        auto equals = pair.find('=');
        if (pair.substr(0, equals) == key && equals != std::string_view::npos) {
            std::string decoded;
            if (percent_decode(pair.substr(equals + 1), decoded, true))
                return decoded;
        }
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return {};
}

HttpResponse TurnService::handle(HttpRequest const& request, std::string_view path)
{
    if (path != "/credentials")
        return json_response(http::status::not_found, { { "error", "not found" } });
    if (request.method() != http::verb::get && request.method() != http::verb::head)
        return json_response(http::status::method_not_allowed, { { "error", "method not allowed" } });

    auto target = split_target(std::string_view(request.target().data(), request.target().size()));
    auto key = query_value(target.query, "apiKey");
    // sodium_memcmp reads the same number of bytes from both sides, so the lengths must be equal
    // first; its running time does not reveal where the keys differ. An empty key is refused even
    // if the configured one is empty.
    if (key.empty() || key.size() != m_context.relay_api_key.size()
        || sodium_memcmp(key.data(), m_context.relay_api_key.data(), key.size()) != 0)
        return json_response(http::status::unauthorized, { { "error", "Invalid API key" } });

    if (m_context.relay_port == 0)
        return json_response(http::status::service_unavailable, { { "error", "no relay is running" } });

    auto minted = mint_relay_credential(m_context.relay_secret, std::chrono::system_clock::now() + CREDENTIAL_LIFETIME, "kivoro");
    auto address = "127.0.0.1:" + std::to_string(m_context.relay_port);
    nlohmann::json urls = { "turn:" + address + "?transport=udp", "turn:" + address + "?transport=tcp" };
    nlohmann::json servers = nlohmann::json::array();
    servers.push_back({ { "urls", urls }, { "username", minted.username }, { "credential", minted.credential } });
    auto response = json_response(http::status::ok, servers);
    // The body carries a working password, so caches must not keep it.
    response.set(http::field::cache_control, "no-store");
    return response;
}

}
