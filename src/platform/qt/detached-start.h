#pragma once

#include "lib/error-or.h"

#include <string>
#include <vector>

namespace kivoro::platform::qt {

// Starts a program that outlives this process and takes nothing of it along: only the standard streams are
// inherited (the engine's sockets and pipes stay behind, so its helpers end with us and no one else holds our
// debugging port), in a session of its own, with default signal handling. The program is looked up on PATH
// when its name has no slash. Fails when it cannot be executed.
ErrorOr<void> start_detached(std::string const& program, std::vector<std::string> const& arguments);

}
