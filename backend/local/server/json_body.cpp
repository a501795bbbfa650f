/*
 * Checks the nesting of a request body first, then parses it, and reports either failure as a
 * JsonBodyError value.
 */
#include "server/json_body.h"

#include "util/json_nesting.h"

namespace kivoro::backend {

Result<nlohmann::json, JsonBodyError> parse_json_body(std::string_view text)
{
    if (!json_nesting_within(text, MAX_JSON_BODY_DEPTH))
        return JsonBodyError::TooDeep;
    // With exceptions turned off, malformed text yields a discarded value, which the next test
    // turns into Invalid.
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded())
        return JsonBodyError::Invalid;
    return parsed;
}

}
