/*
 * Parses semantic versions strictly and orders them by precedence. Parsing peels the text from the
 * right, first build metadata, then the pre-release, so that three plain numbers remain.
 * Comparison relies on what parsing enforces, above all that numeric identifiers carry no leading
 * zeros. Equality is derived from the ordering, so the two cannot disagree.
 */
#include "facilities/updater/semantic-version.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <tuple>

namespace kivoro::updater {

namespace {

bool all_digits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool valid_identifier(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c) || c == '-'; });
}

ErrorOr<std::uint64_t> parse_number(std::string_view text, std::string_view whole)
{
    std::uint64_t value = 0;
    // A lone "0" is valid but "01" is not. The digit check also rejects empty text and signs.
    if (!all_digits(text) || (text.size() > 1 && text[0] == '0'))
        return make_error("invalid version: " + std::string(whole));
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Catches numbers beyond 64 bits: 18446744073709551615 still fits, one more is an error.
    if (error != std::errc() || end != text.data() + text.size())
        return make_error("invalid version: " + std::string(whole));
    return value;
}

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        auto end = text.find(separator, start);
        // Empty parts are kept, so "1..2" gives "1", "" and "2", and empty text gives one empty
        // part. Callers depend on this to reject stray or trailing separators.
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

}

ErrorOr<SemanticVersion> SemanticVersion::parse(std::string_view text)
{
    auto whole = text;
    // The plus is handled before the dash because build metadata may contain dashes: in 1.0.0+a-b
    // there is no pre-release.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        for (auto identifier : split(text.substr(plus + 1), '.')) {
            if (!valid_identifier(identifier))
                return make_error("invalid version: " + std::string(whole));
        }
        text = text.substr(0, plus);
    }
    SemanticVersion version;
    // The first dash starts the pre-release; later ones belong to its identifiers, as in
    // 1.0.0-x-y.
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        for (auto identifier : split(text.substr(dash + 1), '.')) {
            // Leading zeros are refused in purely numeric identifiers only: "rc.01" fails, while
            // "rc.0a" passes.
            if (!valid_identifier(identifier) || (all_digits(identifier) && identifier.size() > 1 && identifier[0] == '0'))
                return make_error("invalid version: " + std::string(whole));
            version.prerelease.emplace_back(identifier);
        }
        text = text.substr(0, dash);
    }
    auto core = split(text, '.');
    if (core.size() != 3)
        return make_error("invalid version: " + std::string(whole));
    version.major = HOST_TRY(parse_number(core[0], whole));
    version.minor = HOST_TRY(parse_number(core[1], whole));
    version.patch = HOST_TRY(parse_number(core[2], whole));
    return version;
}

std::strong_ordering operator<=>(SemanticVersion const& a, SemanticVersion const& b)
{
    if (auto order = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); order != 0)
        return order;
    // At least one side is a full release here. 1.0.0-rc against 1.0.0 is less, the reverse is
    // greater, and two releases with the same numbers are equal.
    if (a.prerelease.empty() || b.prerelease.empty())
        return b.prerelease.size() == 0 ? (a.prerelease.empty() ? std::strong_ordering::equal : std::strong_ordering::less) : std::strong_ordering::greater;
    for (std::size_t i = 0; i < std::min(a.prerelease.size(), b.prerelease.size()); ++i) {
        auto const& x = a.prerelease[i];
        auto const& y = b.prerelease[i];
        bool x_numeric = all_digits(x);
        bool y_numeric = all_digits(y);
        if (x_numeric && y_numeric) {
            // Without leading zeros the longer number is the larger one, so 9 sorts before 10
            // without a conversion that could overflow. Equal lengths fall through to the text
            // comparison, which then agrees with numeric order.
            if (auto order = x.size() <=> y.size(); order != 0)
                return order;
        } else if (x_numeric != y_numeric) {
            // A numeric identifier sorts below one with letters or dashes: 1.0.0-1 comes before
            // 1.0.0-alpha.
            return x_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
        }
        if (auto order = x.compare(y) <=> 0; order != 0)
            return order;
    }
    // When the shared identifiers are equal, the longer list wins: alpha comes before alpha.1.
    return a.prerelease.size() <=> b.prerelease.size();
}

bool operator==(SemanticVersion const& a, SemanticVersion const& b)
{
    return (a <=> b) == 0;
}

}
