/*
 * Fixes string-bodied Beast messages as the request and response types handlers share, so a whole
 * body sits in memory as one std::string. The helpers return complete response values that callers
 * may still add headers to.
 */
#pragma once

#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>
#include "server/percent_decoding.h"
#include <string>
#include <string_view>

namespace kivoro::backend {

namespace http = boost::beast::http;
using HttpRequest = http::request<http::string_body>;
using HttpResponse = http::response<http::string_body>;

HttpResponse json_response(http::status status, nlohmann::json const& body);
HttpResponse text_response(http::status status, std::string body, std::string_view content_type);
HttpResponse empty_response(http::status status);

// The request target split into a decoded path and its raw query string.
struct Target {
    std::string path;
    std::string query;
};
// Copies both halves, so the result may outlive the request it came from.
Target split_target(std::string_view target);

std::string header_value(HttpRequest const&, std::string_view name);

}
