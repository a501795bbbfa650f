#pragma once

#include "config/configuration.h"
#include "facilities/updater/http-client.h"
#include "lib/error-or.h"

#include <functional>
#include <map>
#include <memory>

namespace kivoro::platform::qt {

class EngineProfile;
class QtPlatform;

// The window groups of this process: the first start's, and one for each later start handed to it. The
// process ends when the last group's main window has closed, or when a group asks to quit (restart, update).
class WindowGroups {
public:
    // before_quit runs as soon as the process decides to end, before the event loop is left.
    WindowGroups(config::Configuration const&, EngineProfile&, std::shared_ptr<updater::HttpClient>, std::function<void()> before_quit);
    ~WindowGroups();

    ErrorOr<void> open();
    // Closes every group's windows and deletes their pages.
    void shut_down();

private:
    void close(int id);
    void quit(int exit_code);

    config::Configuration const& m_configuration;
    EngineProfile& m_engine;
    std::shared_ptr<updater::HttpClient> m_http;
    std::function<void()> m_before_quit;
    std::map<int, std::unique_ptr<QtPlatform>> m_groups;
    int m_next_id { 0 };
    bool m_quitting { false };
};

}
