#pragma once

#include <string>
#include <string_view>

namespace kivoro::page_scripts {

// The scripts every page gets before its own run, in order: the bridge object with the window's label, the
// drag-region handler, the link opener and the notification facility. The channel library goes in front of it.
std::string compose_page_script(std::string_view window_label);

}
