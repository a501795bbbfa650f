#pragma once

#include "util/result.h"

#include <nlohmann/json.hpp>
#include <string_view>

namespace kivoro::backend {

// Deep enough for any row or payload the pages send; deeper bodies would overflow the stack when copied or dumped.
constexpr size_t MAX_JSON_BODY_DEPTH = 64;

enum class JsonBodyError {
    Invalid,
    TooDeep,
};

// The one parser of HTTP JSON bodies: refuses nesting beyond MAX_JSON_BODY_DEPTH before building anything.
Result<nlohmann::json, JsonBodyError> parse_json_body(std::string_view text);

}
