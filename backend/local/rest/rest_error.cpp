#include "rest/rest_error.h"

namespace kivoro::backend::rest {

ApiError to_api_error(QueryParseError const& error)
{
    return { 400, "PGRST100", error.message, error.details.empty() ? std::nullopt : std::optional(error.details), std::nullopt };
}

static bool starts_with(std::string const& text, char const* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

int status_for_sqlstate(std::string const& code, bool anonymous)
{
    if (code.empty() || starts_with(code, "08"))
        return 503;
    if (code == "42501")
        return anonymous ? 401 : 403;
    if (code == "23503" || code == "23505")
        return 409;
    if (code == "25006")
        return 405;
    if (code == "42883" || code == "42P01")
        return 404;
    if (code == "P0001")
        return 400;
    if (code == "57014")
        return 504;
    if (starts_with(code, "53"))
        return 503;
    if (starts_with(code, "0L") || starts_with(code, "0P") || starts_with(code, "28"))
        return 403;
    for (char const* server_side : { "09", "25", "2D", "38", "39", "3B", "40", "54", "55", "57", "58", "F0", "HV", "P0", "XX" })
        if (starts_with(code, server_side))
            return 500;
    return 400;
}

ApiError to_api_error(DbError const& error, bool anonymous)
{
    auto optional = [](std::string const& text) { return text.empty() ? std::nullopt : std::optional(text); };
    if (error.sqlstate.empty())
        return { 503, "PGRST000", "Database client error. Retrying the connection.", optional(error.message), std::nullopt };
    return { status_for_sqlstate(error.sqlstate, anonymous), error.sqlstate, error.message, optional(error.detail), optional(error.hint) };
}

HttpResponse render(ApiError const& error)
{
    auto nullable = [](std::optional<std::string> const& text) { return text ? nlohmann::json(*text) : nlohmann::json(nullptr); };
    nlohmann::json body = { { "code", error.code }, { "message", error.message }, { "details", nullable(error.details) }, { "hint", nullable(error.hint) } };
    return json_response(static_cast<http::status>(error.status), body);
}

}
