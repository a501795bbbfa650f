#include "lib/host.h"

#include "config/configuration.h"
#include "facilities/updater/curl-http-client.h"
#include "platform/qt/application.h"

#include <cstdio>

namespace kivoro {

int run_host(int argc, char** argv, HostOptions options, assets::AssetTable const& pages)
{
    auto configuration = config::build_configuration_on_worker_thread(std::move(options.settings), pages);
    if (configuration.is_error()) {
        std::fprintf(stderr, "fatal: error while building the configuration: %s\n", configuration.error().message.c_str());
        return 1;
    }
    auto http = std::make_shared<updater::CurlHttpClient>(std::move(options.ca_bundle));
    return platform::qt::run_application(argc, argv, configuration.value(), std::move(http));
}

}
