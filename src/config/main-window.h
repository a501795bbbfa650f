#pragma once

#include "bridge/window-options.h"

namespace kivoro::config {

// The one declared window: frameless, 1200 x 780 centred, at least 760 x 480, with a shadow and a taskbar entry.
bridge::WindowOptions main_window_options(std::string const& product_name);

}
