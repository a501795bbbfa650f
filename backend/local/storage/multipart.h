#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivoro::backend {

struct FormPart {
    std::string name;
    std::optional<std::string> filename;
    std::string content_type;
    std::string_view content; // points into the request body
};

// Splits a multipart/form-data body; nullopt when it is not well formed.
std::optional<std::vector<FormPart>> parse_multipart(std::string_view content_type_header, std::string_view body);

// The value of a parameter of a header such as `multipart/form-data; boundary=x`.
std::optional<std::string> header_parameter(std::string_view header, std::string_view parameter);

}
