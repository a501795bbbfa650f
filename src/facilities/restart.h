#pragma once

#include "lib/error-or.h"
#include "platform/platform.h"

namespace kivoro::facilities {

// Relaunches the executable with its own arguments and ends this process cleanly.
ErrorOr<void> restart(platform::Platform&);

}
