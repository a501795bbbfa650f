/*
 * Turns the JSON record of a create-window call into WindowOptions. parse_window_options starts
 * from the defaults and lets the read helpers replace only what the record holds, stopping at the
 * first error. The label and the URL are checked as soon as they are read.
 */
#include "bridge/window-options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>
#include <nlohmann/json.hpp>

namespace kivoro::bridge {

namespace {

// An absent or null option leaves the target alone, so the caller's default survives.
ErrorOr<void> read_bool(nlohmann::json const& record, char const* name, bool& target)
{
    auto it = record.find(name);
    if (it == record.end() || it->is_null())
        return {};
    if (!it->is_boolean())
        return make_error(std::string("window option '") + name + "' must be a boolean");
    target = it->get<bool>();
    return {};
}

// Returns an empty optional for an absent or null option, so that "not given" stays distinct from
// 0. Negative values pass, as positions may need them.
ErrorOr<std::optional<int>> read_number(nlohmann::json const& record, char const* name)
{
    auto it = record.find(name);
    if (it == record.end() || it->is_null())
        return std::optional<int> {};
    if (!it->is_number())
        return make_error(std::string("window option '") + name + "' must be a number");
    auto value = it->get<double>();
    // Tested before rounding, so the conversion to int cannot overflow. Fractions are rounded:
    // 799.5 becomes 800.
    if (!std::isfinite(value) || std::abs(value) > 100000)
        return make_error(std::string("window option '") + name + "' is out of range");
    return std::optional<int> { static_cast<int>(std::lround(value)) };
}

ErrorOr<void> read_string(nlohmann::json const& record, char const* name, std::string& target)
{
    auto it = record.find(name);
    if (it == record.end() || it->is_null())
        return {};
    if (!it->is_string())
        return make_error(std::string("window option '") + name + "' must be a text");
    target = it->get<std::string>();
    return {};
}

// Only paths of the application origin: an absolute URL could take the new view off the origin.
bool is_origin_path(std::string_view url)
{
    // A URL starting with "//" names another host, although it looks like a path.
    if (url.empty() || url.starts_with("//"))
        return false;
    auto colon = url.find(':');
    auto slash = url.find('/');
    return colon == std::string_view::npos || (slash != std::string_view::npos && slash < colon);
}

}

bool is_valid_window_label(std::string_view label)
{
    return !label.empty() && label.size() <= 64 && std::all_of(label.begin(), label.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_' || c == '/' || c == ':';
    });
}

ErrorOr<WindowOptions> parse_window_options(nlohmann::json const& record)
{
    if (!record.is_object())
        return make_error("window options must be an object");
    WindowOptions options;
    // A missing label stays empty and fails the next check, which is what makes this option
    // mandatory.
    HOST_TRY(read_string(record, "label", options.label));
    if (!is_valid_window_label(options.label))
        return make_error("window label must be 1 to 64 letters, digits, '-', '/', ':' or '_'");
    HOST_TRY(read_string(record, "url", options.url));
    if (!is_origin_path(options.url))
        return make_error("window url must be a path of the application: " + options.url);
    // Gives every URL the same form: "settings" becomes "/settings".
    if (!options.url.starts_with('/'))
        options.url.insert(0, "/");
    HOST_TRY(read_string(record, "title", options.title));

    if (auto width = HOST_TRY(read_number(record, "width")))
        options.width = *width;
    if (auto height = HOST_TRY(read_number(record, "height")))
        options.height = *height;
    // Runs after both sizes are read, so it sees the defaults too: a width of 0 fails even without
    // a height.
    if (options.width < 1 || options.height < 1)
        return make_error("window size must be positive");
    options.min_width = HOST_TRY(read_number(record, "minWidth"));
    options.min_height = HOST_TRY(read_number(record, "minHeight"));
    options.x = HOST_TRY(read_number(record, "x"));
    options.y = HOST_TRY(read_number(record, "y"));
    // If "center" is true it decides the placement, even when x and y were given; they are still
    // stored.
    bool center = false;
    HOST_TRY(read_bool(record, "center", center));
    options.placement = center ? Placement::Centred : Placement::Given;

    // Pairs each JSON name with the member it sets. A new boolean option needs a line here, or it
    // is silently ignored.
    static constexpr std::pair<char const*, bool WindowOptions::*> switches[] = {
        { "alwaysOnTop", &WindowOptions::always_on_top },
        { "decorations", &WindowOptions::decorations },
        { "transparent", &WindowOptions::transparent },
        { "skipTaskbar", &WindowOptions::skip_taskbar },
        { "resizable", &WindowOptions::resizable },
        { "shadow", &WindowOptions::shadow },
        { "focus", &WindowOptions::focus },
        { "visible", &WindowOptions::visible },
        { "maximizable", &WindowOptions::maximizable },
        { "minimizable", &WindowOptions::minimizable },
        { "closable", &WindowOptions::closable },
        { "maximized", &WindowOptions::maximized },
        { "fullscreen", &WindowOptions::fullscreen },
    };
    for (auto [name, member] : switches)
        HOST_TRY(read_bool(record, name, options.*member));
    return options;
}

}
