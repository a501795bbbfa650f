/*
 * Passes a link to the system only if its scheme is on a short list and it holds no control
 * characters.
 */
#include "facilities/link-opener.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace kivoro::facilities {

bool is_openable_url(std::string const& url)
{
    static constexpr std::array<std::string_view, 4> schemes { "http:", "https:", "mailto:", "tel:" };
    std::string lowered;
    for (char c : url.substr(0, 8))
        lowered.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    // Looks at the whole URL, so a line break after a valid scheme is refused too.
    bool has_control = std::any_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
    return !has_control && std::any_of(schemes.begin(), schemes.end(), [&](auto scheme) { return std::string_view(lowered).starts_with(scheme); });
}

ErrorOr<void> open_url(platform::Platform& platform, std::string const& url)
{
    if (!is_openable_url(url))
        return make_error("only http, https, mailto and tel links can be opened: " + url);
    return platform.open_with_system(url);
}

}
