#include "server/http_types.h"

namespace kivoro::backend {

HttpResponse json_response(http::status status, nlohmann::json const& body)
{
    return text_response(status, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json; charset=utf-8");
}

HttpResponse text_response(http::status status, std::string body, std::string_view content_type)
{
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

static int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool percent_decode(std::string_view in, std::string& out, bool plus_is_space)
{
    out.clear();
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '%') {
            if (i + 2 >= in.size())
                return false;
            int high = hex_value(in[i + 1]);
            int low = hex_value(in[i + 2]);
            if (high < 0 || low < 0)
                return false;
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else if (c == '+' && plus_is_space) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return true;
}

Target split_target(std::string_view target)
{
    auto question = target.find('?');
    if (question == std::string_view::npos)
        return { std::string(target), {} };
    return { std::string(target.substr(0, question)), std::string(target.substr(question + 1)) };
}

std::string header_value(HttpRequest const& request, std::string_view name)
{
    auto it = request.find(boost::beast::string_view(name.data(), name.size()));
    if (it == request.end())
        return {};
    return std::string(it->value());
}

}
