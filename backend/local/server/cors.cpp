#include "server/cors.h"

#include <cctype>

namespace kivoro::backend {

static bool is_port(std::string_view text)
{
    if (text.empty() || text.size() > 5)
        return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

bool is_allowed_origin(std::string_view origin)
{
    if (origin == "kivoro://app")
        return true;
    for (std::string_view prefix : { "http://127.0.0.1:", "http://localhost:" }) {
        if (origin.substr(0, prefix.size()) == prefix)
            return is_port(origin.substr(prefix.size()));
    }
    return false;
}

static constexpr char const* EXPOSED_HEADERS = "Content-Range, Content-Location, Content-Type, Content-Length, ETag, Location, "
                                               "Preference-Applied, Range-Unit, Retry-After, X-Supabase-Api-Version";

HttpResponse cors_preflight(HttpRequest const& request)
{
    auto response = empty_response(http::status::no_content);
    auto origin = header_value(request, "Origin");
    if (!is_allowed_origin(origin))
        return response;
    response.set(http::field::access_control_allow_origin, origin);
    response.set(http::field::access_control_allow_methods, "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS");
    auto asked = header_value(request, "Access-Control-Request-Headers");
    response.set(http::field::access_control_allow_headers,
        asked.empty() ? "authorization, apikey, content-type, content-profile, accept-profile, prefer, x-client-info, x-upsert, x-retry-count, x-supabase-api-version, cache-control" : asked);
    response.set(http::field::access_control_max_age, "86400");
    response.set(http::field::vary, "Origin");
    return response;
}

void apply_cors(HttpRequest const& request, HttpResponse& response)
{
    auto origin = header_value(request, "Origin");
    if (!is_allowed_origin(origin))
        return;
    response.set(http::field::access_control_allow_origin, origin);
    response.set(http::field::access_control_expose_headers, EXPOSED_HEADERS);
    response.set(http::field::vary, "Origin");
}

}
