#pragma once

#include "assets/asset-table.h"
#include "bridge/window-options.h"
#include "config/settings.h"
#include "lib/error-or.h"

namespace kivoro::config {

struct Configuration {
    Settings settings;
    bridge::WindowOptions main_window;
    assets::AssetTable const* pages { nullptr };
};

ErrorOr<Configuration> build_configuration(Settings settings, assets::AssetTable const& pages);

// Builds the configuration on a short-lived thread with an 8 MiB stack and joins it. A thread that cannot be
// started is fatal with "unable to create thread with 8MiB stack"; a failed build is returned.
ErrorOr<Configuration> build_configuration_on_worker_thread(Settings settings, assets::AssetTable const& pages);

}
