#include "auth/share_key.h"

#include "auth/request_identity.h"
#include "server/json_body.h"

#include <algorithm>

namespace kivoro::backend {

static bool names_an_account(std::string_view path)
{
    return path == "/auth/v1/token" || path == "/auth/v1/verify" || path == "/auth/v1/otp";
}

std::string share_key(HttpRequest const& request, std::string_view peer, BackendContext const& context)
{
    auto identity = identify(request, context);
    if (!identity.is_error()) {
        if (identity.value().user_id)
            return "user " + *identity.value().user_id;
        if (identity.value().role == "service_role")
            return "service";
    }
    auto target = split_target(std::string_view(request.target().data(), request.target().size()));
    if (names_an_account(target.path)) {
        auto body = parse_json_body(request.body());
        if (!body.is_error() && body.value().is_object()) {
            auto email = body.value().value("email", std::string());
            std::transform(email.begin(), email.end(), email.begin(), [](unsigned char c) { return std::tolower(c); });
            if (!email.empty())
                return "account " + email;
        }
    }
    return "client " + std::string(peer);
}

}
