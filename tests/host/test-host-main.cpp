// The host as the end-to-end tests run the update flow: identical to the shipped one except that the update
// endpoint, its public key and an extra CA bundle may come from the test's environment.
#include "config/settings.h"
#include "lib/host.h"

#include <cstdlib>

namespace {
void override_from_environment(std::string& target, char const* variable)
{
    if (auto const* value = std::getenv(variable))
        target = value;
}
}

int main(int argc, char** argv)
{
    kivoro::HostOptions options { kivoro::config::compiled_in_settings(), {} };
    override_from_environment(options.settings.update_endpoint, "KIVORO_TEST_UPDATE_ENDPOINT");
    override_from_environment(options.settings.update_public_key, "KIVORO_TEST_UPDATE_PUBLIC_KEY");
    override_from_environment(options.ca_bundle, "KIVORO_TEST_CA_BUNDLE");
    return kivoro::run_host(argc, argv, std::move(options), kivoro::assets::compiled_in_pages());
}
