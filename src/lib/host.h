#pragma once

#include "assets/asset-table.h"
#include "config/settings.h"

#include <string>

namespace kivoro {

struct HostOptions {
    config::Settings settings;
    std::string ca_bundle; // empty: the system's trust store
};

// Builds the configuration on its worker thread, installs the facilities, opens the main window and runs.
int run_host(int argc, char** argv, HostOptions, assets::AssetTable const& pages);

}
