/*
 * Decides whether an update address may be fetched. HTTPS passes with a usable host, and plain
 * HTTP passes only when both the address and the configured endpoint point at this machine. The
 * helpers cut the authority out of the URL, drop the port and compare the host as text, without a
 * name lookup.
 */
#include "facilities/updater/update-transport.h"

#include <algorithm>
#include <cctype>

namespace kivoro::updater {

namespace {

bool starts_with_ignoring_case(std::string const& text, std::string_view prefix)
{
    // Only the text is lowered, so the prefix must be given in lower case.
    return text.size() >= prefix.size()
        && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

bool is_ipv4_loopback(std::string_view host)
{
    if (!host.starts_with("127."))
        return false;
    int parts = 0;
    std::size_t start = 0;
    while (start <= host.size()) {
        // On the last part the end is the text's length, which moves start past it and ends the
        // loop. A trailing dot, as in "127.0.0.", leaves an empty part and is refused.
        auto end = std::min(host.find('.', start), host.size());
        auto part = host.substr(start, end - start);
        // The three-digit limit is tested before stoi, which keeps the conversion in range.
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c); }) || std::stoi(std::string(part)) > 255)
            return false;
        ++parts;
        start = end + 1;
    }
    // Short forms such as "127.1" have too few parts and are refused.
    return parts == 4;
}

}

std::string authority_of(std::string const& url)
{
    auto scheme_end = url.find("://");
    if (scheme_end == std::string::npos)
        return {};
    auto start = scheme_end + 3;
    auto end = url.find_first_of("/?#", start);
    auto authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // "http://127.0.0.1@evil.test/" names evil.test: user information is never accepted.
    if (authority.find('@') != std::string::npos)
        return {};
    return authority;
}

bool is_loopback_host(std::string const& authority)
{
    std::string host = authority;
    if (host.starts_with('[')) {
        auto close = host.find(']');
        if (close == std::string::npos)
            return false;
        // An IPv6 address contains colons itself, so the port is cut at the bracket: "[::1]:8080"
        // becomes "[::1]".
        host = host.substr(0, close + 1);
    } else if (auto colon = host.find(':'); colon != std::string::npos) {
        host = host.substr(0, colon);
    }
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    return host == "localhost" || host == "[::1]" || is_ipv4_loopback(host);
}

ErrorOr<void> check_update_address(std::string const& url, std::string const& endpoint)
{
    if (starts_with_ignoring_case(url, "https://") && !authority_of(url).empty())
        return {};
    // An HTTPS endpoint therefore cannot lead to a plain HTTP download, not even one on this
    // machine.
    if (starts_with_ignoring_case(url, "http://") && starts_with_ignoring_case(endpoint, "http://")) {
        auto endpoint_host = authority_of(endpoint);
        auto host = authority_of(url);
        if (!endpoint_host.empty() && is_loopback_host(endpoint_host) && !host.empty() && is_loopback_host(host))
            return {};
    }
    return make_error("the update address is not HTTPS: " + url);
}

}
