/*
 * Builds the plain HTTP/1.1 responses handlers return and takes apart the pieces of a request they
 * read. JSON answers go through text_response, so both kinds set their header and body in one
 * place.
 */
#include "server/http_types.h"

namespace kivoro::backend {

HttpResponse json_response(http::status status, nlohmann::json const& body)
{
    // With the replace handler, invalid UTF-8 in a string is written as U+FFFD; the default
    // handler would throw while the answer is being built.
    return text_response(status, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json; charset=utf-8");
}

HttpResponse text_response(http::status status, std::string body, std::string_view content_type)
{
    // 11 is Beast's encoding of HTTP/1.1.
    HttpResponse response { status, 11 };
    response.set(http::field::content_type, boost::beast::string_view(content_type.data(), content_type.size()));
    response.body() = std::move(body);
    return response;
}

HttpResponse empty_response(http::status status)
{
    HttpResponse response { status, 11 };
    return response;
}

Target split_target(std::string_view target)
{
    // Only the first '?' separates, so "/a?b=1?c" gives "/a" and "b=1?c". Neither half is
    // unescaped here, which keeps an encoded %3F inside the path.
    auto question = target.find('?');
    if (question == std::string_view::npos)
        return { std::string(target), {} };
    return { std::string(target.substr(0, question)), std::string(target.substr(question + 1)) };
}

std::string header_value(HttpRequest const& request, std::string_view name)
{
    // Beast matches field names without regard to case. An absent header and an empty one both
    // come back as "".
    auto it = request.find(boost::beast::string_view(name.data(), name.size()));
    if (it == request.end())
        return {};
    return std::string(it->value());
}

}
