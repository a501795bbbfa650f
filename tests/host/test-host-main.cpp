// The host as the end-to-end tests run it when they need more than the shipped one: identical except that the
// update endpoint, its public key, an extra CA bundle and a folder of built pages (served through an asset
// table built at start) may come from the test's environment. Never installed or shipped.
#include "config/settings.h"
#include "directory-pages.h"
#include "lib/host.h"

#include <cstdio>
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

    std::unique_ptr<kivoro::test_support::DirectoryPages> pages;
    if (auto const* folder = std::getenv("KIVORO_TEST_PAGES_DIR")) {
        auto loaded = kivoro::test_support::DirectoryPages::load(folder);
        if (loaded.is_error()) {
            std::fprintf(stderr, "test host: %s\n", loaded.error().message.c_str());
            return 1;
        }
        pages = loaded.release_value();
    }
    return kivoro::run_host(argc, argv, std::move(options), pages ? pages->table() : kivoro::assets::compiled_in_pages());
}
