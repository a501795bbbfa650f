/*
 * Checks the settings and combines them with the main window's options and the page table into a
 * Configuration. The worker variant runs the same build on its own thread and hands the outcome
 * back through WorkerState.
 */
#include "config/configuration.h"

#include "config/main-window.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <pthread.h>

namespace kivoro::config {

namespace {

// The error text below names this size, so the two have to change together.
constexpr std::size_t configuration_stack_size = 8 * 1024 * 1024;

struct WorkerState {
    Settings settings;
    assets::AssetTable const* pages;
    // Empty until the worker has finished the build.
    std::optional<ErrorOr<Configuration>> result;
};

void* build_on_worker(void* opaque)
{
    auto& state = *static_cast<WorkerState*>(opaque);
    state.result.emplace(build_configuration(std::move(state.settings), *state.pages));
    return nullptr;
}

}

ErrorOr<Configuration> build_configuration(Settings settings, assets::AssetTable const& pages)
{
    if (settings.application_identifier.empty())
        return make_error("the application identifier is empty");
    // The table needs a start page only when no development URL replaces it.
    if (settings.development_url.empty() && !pages.find("/index.html"))
        return make_error("the asset table has no /index.html");
    Configuration configuration;
    // Must come before the settings are moved away, since it reads the product name from them.
    configuration.main_window = main_window_options(settings.product_name);
    configuration.settings = std::move(settings);
    // Only the address is kept, so the table must outlive the configuration.
    configuration.pages = &pages;
    return configuration;
}

ErrorOr<Configuration> build_configuration_on_worker_thread(Settings settings, assets::AssetTable const& pages)
{
    WorkerState state { std::move(settings), &pages, std::nullopt };
    pthread_attr_t attributes;
    pthread_t thread;
    bool started = pthread_attr_init(&attributes) == 0
        && pthread_attr_setstacksize(&attributes, configuration_stack_size) == 0
        && pthread_create(&thread, &attributes, build_on_worker, &state) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) {
        std::fputs("unable to create thread with 8MiB stack\n", stderr);
        std::abort();
    }
    // The worker uses `state` on this stack, so the function must not return before the join;
    // after it, the result is set.
    pthread_join(thread, nullptr);
    return std::move(*state.result);
}

}
