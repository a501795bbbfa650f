#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kivoro::backend {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// Splits a raw query string into decoded key/value pairs in order; nullopt on a malformed escape.
// Dependency-free: the REST query parser and its fuzzer build it alone.
std::optional<QueryPairs> split_query_string(std::string_view query);

// The decoded value of the first `name` parameter, or empty when it is absent or the query is malformed.
std::string query_parameter(std::string_view query, std::string_view name);

}
