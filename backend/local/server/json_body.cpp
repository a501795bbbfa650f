#include "server/json_body.h"

namespace kivoro::backend {

static bool nesting_within_limit(std::string_view text)
{
    size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > MAX_JSON_BODY_DEPTH)
                return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

Result<nlohmann::json, JsonBodyError> parse_json_body(std::string_view text)
{
    if (!nesting_within_limit(text))
        return JsonBodyError::TooDeep;
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded())
        return JsonBodyError::Invalid;
    return parsed;
}

}
