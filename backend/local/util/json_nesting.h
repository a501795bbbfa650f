#pragma once

#include <cstddef>
#include <string_view>

namespace kivoro {

// Whether JSON text nests no deeper than `limit`, found by one pass over the text before any parser recurses.
// Header-only: the websocket frame fuzzer builds without the rest of the backend.
inline bool json_nesting_within(std::string_view text, size_t limit)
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
            if (++depth > limit)
                return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

}
