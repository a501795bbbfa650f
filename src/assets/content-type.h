#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kivoro::assets {

// By the file name's extension first; when that says nothing, by sniffing the bytes.
std::string content_type_for(std::string_view path, std::span<unsigned char const> content);

}
