#include "turn/turn_service.h"

#include "auth/jwt.h"

#include <chrono>
#include <sodium.h>

namespace kivoro::backend {

static constexpr auto CREDENTIAL_LIFETIME = std::chrono::hours(24);
static constexpr char const* RELAY_URL = "turn:127.0.0.1:3478?transport=udp"; // no relay runs locally; the shape is what matters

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
    if (key.empty() || key.size() != m_context.relay_api_key.size()
        || sodium_memcmp(key.data(), m_context.relay_api_key.data(), key.size()) != 0)
        return json_response(http::status::unauthorized, { { "error", "Invalid API key" } });

    // TURN REST credentials: the user name carries the expiry, the password is a MAC over it.
    auto expires = std::chrono::duration_cast<std::chrono::seconds>((std::chrono::system_clock::now() + CREDENTIAL_LIFETIME).time_since_epoch()).count();
    std::string username = std::to_string(expires) + ":kivoro";
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<unsigned char const*>(m_context.jwt_secret.data()), m_context.jwt_secret.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<unsigned char const*>(username.data()), username.size());
    crypto_auth_hmacsha256_final(&state, mac);
    auto credential = base64url_encode(std::string_view(reinterpret_cast<char*>(mac), sizeof mac));

    nlohmann::json servers = nlohmann::json::array();
    servers.push_back({ { "urls", RELAY_URL }, { "username", username }, { "credential", credential } });
    auto response = json_response(http::status::ok, servers);
    response.set(http::field::cache_control, "no-store");
    return response;
}

}
