/*
 * Gives the main window its fixed options in code, without passing through parse_window_options
 * and its checks.
 */
#include "config/main-window.h"

namespace kivoro::config {

bridge::WindowOptions main_window_options(std::string const& product_name)
{
    bridge::WindowOptions options;
    // The permission set lists this label; under a label not listed there, the window's bridge
    // calls would be refused.
    options.label = "main";
    options.url = "/"; // serves "index.html"; the page router then sees its own root path
    options.title = product_name;
    options.width = 1200;
    options.height = 780;
    options.min_width = 760;
    options.min_height = 480;
    options.placement = bridge::Placement::Centred;
    options.decorations = false;
    options.transparent = false;
    options.resizable = true;
    options.shadow = true;
    options.skip_taskbar = false;
    options.always_on_top = false;
    options.focus = true;
    return options;
}

}
