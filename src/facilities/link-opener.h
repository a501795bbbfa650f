#pragma once

#include "lib/error-or.h"
#include "platform/platform.h"

#include <string>

namespace kivoro::facilities {

// Only these schemes go to the system handler; anything else (file:, javascript:, custom handlers) is refused.
bool is_openable_url(std::string const& url);

ErrorOr<void> open_url(platform::Platform&, std::string const& url);

}
