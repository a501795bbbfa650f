/*
 * Cuts the query at '&' and '=' while it is still encoded and decodes each piece afterwards, so an
 * escaped %26 or %3D stays part of a key or value. One bad escape rejects the whole query.
 */
#include "server/query_string.h"

#include "server/percent_decoding.h"

namespace kivoro::backend {

std::optional<QueryPairs> split_query_string(std::string_view query)
{
    QueryPairs pairs;
    while (!query.empty()) {
        auto amp = query.find('&');
        auto pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view {} : query.substr(amp + 1);
        // Skips empty pieces: "a=1&&b" gives ("a", "1") and ("b", "").
        if (pair.empty())
            continue;
        auto equals = pair.find('=');
        std::string key, value;
        // Without '=' the position is npos, so the whole piece becomes the key.
        if (!percent_decode(pair.substr(0, equals), key, true))
            return std::nullopt;
        if (equals != std::string_view::npos && !percent_decode(pair.substr(equals + 1), value, true))
            return std::nullopt;
        pairs.emplace_back(std::move(key), std::move(value));
    }
    return pairs;
}

std::string query_parameter(std::string_view query, std::string_view name)
{
    auto pairs = split_query_string(query);
    if (!pairs)
        return {};
    for (auto& [key, value] : *pairs)
        if (key == name)
            return std::move(value);
    return {};
}

}
