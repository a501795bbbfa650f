#pragma once

#include "lib/error-or.h"

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace kivoro::bridge {

enum class Placement {
    Centred,
    Given, // x and y, or the window system's choice when absent
};

struct WindowOptions {
    std::string label;
    std::string url = "/"; // a path on the application origin
    std::string title;
    int width = 800;
    int height = 600;
    std::optional<int> min_width;
    std::optional<int> min_height;
    std::optional<int> x;
    std::optional<int> y;
    Placement placement = Placement::Given;
    bool always_on_top = false;
    bool decorations = true;
    bool transparent = false;
    bool skip_taskbar = false;
    bool resizable = true;
    bool shadow = true;
    bool focus = true;
    bool visible = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool maximized = false;
    bool fullscreen = false;
};

// Parses a create-window option record. Every option except `label` may be absent and then takes the default
// above; a present option of the wrong type, a bad label or a URL off the application origin is an error.
ErrorOr<WindowOptions> parse_window_options(nlohmann::json const& record);

bool is_valid_window_label(std::string_view label);

}
