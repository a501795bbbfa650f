/*
 * Decides which bucket ids and object names are acceptable by looking at the text alone. Names may
 * hold folders separated by '/', while ids are limited to a small ASCII set.
 */
#include "storage/object_name.h"

namespace kivoro::backend {

static constexpr size_t MAX_NAME_BYTES = 1024;

std::optional<std::string> object_name_problem(std::string_view name)
{
    if (name.empty())
        return "The object name is empty";
    if (name.size() > MAX_NAME_BYTES)
        return "The object name is longer than 1024 bytes";
    if (name.front() == '/')
        return "The object name must not start with '/'";
    // Read as unsigned so that UTF-8 bytes from 0x80 up pass; as negative chars they would fall
    // below 0x20.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '\\')
            return "The object name contains a control character or a backslash";
    size_t start = 0;
    // The bound includes name.size() so that a trailing slash is caught: "a/" leaves start at 2
    // and an empty last segment.
    while (start <= name.size()) {
        auto end = name.find('/', start);
        auto segment = name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (segment.empty())
            return "The object name has an empty folder";
        if (segment == "." || segment == "..")
            return "The object name must not contain '.' or '..' folders";
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return std::nullopt;
}

bool is_valid_bucket_id(std::string_view id)
{
    if (id.empty() || id.size() > 100)
        return false;
    for (char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.'))
            return false;
    // Both consist of permitted characters, so they have to be refused by name.
    return id != "." && id != "..";
}

}
