#include "auth/request_identity.h"

#include "auth/jwt.h"

namespace kivoro::backend {

static std::string query_api_key(HttpRequest const& request)
{
    auto target = split_target(std::string_view(request.target().data(), request.target().size()));
    std::string_view query = target.query;
    while (!query.empty()) {
        auto amp = query.find('&');
        auto pair = query.substr(0, amp);
        if (pair.substr(0, 7) == "apikey=") {
            std::string decoded;
            if (percent_decode(pair.substr(7), decoded, true))
                return decoded;
        }
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return {};
}

std::string bearer_token(HttpRequest const& request)
{
    auto authorization = header_value(request, "Authorization");
    if (authorization.size() > 7 && (authorization.compare(0, 7, "Bearer ") == 0 || authorization.compare(0, 7, "bearer ") == 0))
        return authorization.substr(7);
    return {};
}

Result<Identity, IdentityError> identify_token(std::string const& token, BackendContext const& context)
{
    if (token.empty() || token == context.publishable_key)
        return Identity { "anon", nlohmann::json { { "role", "anon" } }, std::nullopt, std::nullopt };

    auto verified = jwt_verify(token, context.jwt_secret);
    if (verified.is_error()) {
        auto const& error = verified.error();
        return IdentityError { error.kind == JwtErrorKind::Expired ? IdentityErrorKind::ExpiredToken : IdentityErrorKind::InvalidToken,
            error.message };
    }
    auto claims = verified.release_value();
    auto role = claims.value("role", std::string());
    if (role != "anon" && role != "authenticated" && role != "service_role")
        return IdentityError { IdentityErrorKind::InvalidToken, "invalid JWT: role is not one of anon, authenticated, service_role" };
    Identity identity { role, claims, std::nullopt, std::nullopt };
    if (auto sub = claims.find("sub"); sub != claims.end() && sub->is_string())
        identity.user_id = sub->get<std::string>();
    if (auto session = claims.find("session_id"); session != claims.end() && session->is_string())
        identity.session_id = session->get<std::string>();
    if (role == "authenticated" && !identity.user_id)
        return IdentityError { IdentityErrorKind::InvalidToken, "invalid JWT: authenticated token without a subject" };
    return identity;
}

Result<Identity, IdentityError> identify(HttpRequest const& request, BackendContext const& context)
{
    auto api_key = header_value(request, "apikey");
    if (api_key.empty())
        api_key = query_api_key(request);
    if (api_key.empty())
        return IdentityError { IdentityErrorKind::MissingApiKey, "No API key found in request" };
    if (api_key != context.publishable_key && api_key != context.service_role_key)
        return IdentityError { IdentityErrorKind::InvalidApiKey, "Invalid API key" };

    auto token = bearer_token(request);
    if (token.empty())
        token = api_key;
    return identify_token(token, context);
}

}
