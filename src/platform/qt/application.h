#pragma once

#include "config/configuration.h"
#include "facilities/updater/http-client.h"

#include <memory>

namespace kivoro::platform::qt {

// Registers the application scheme, starts the toolkit, opens the main window and runs the event loop; or,
// when a process of the program already holds the profile folder, has that one open another main window.
// Returns the process exit code.
int run_application(int argc, char** argv, config::Configuration const&, std::shared_ptr<updater::HttpClient>);

}
