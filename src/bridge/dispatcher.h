#pragma once

#include "bridge/event-bus.h"
#include "config/configuration.h"
#include "facilities/updater/http-client.h"
#include "facilities/updater/manifest.h"
#include "lib/error-or.h"
#include "platform/platform.h"

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace kivoro::bridge {

// Who is calling: the window the page lives in and the origin of the page at the time of the call.
struct Caller {
    std::string window_label;
    std::string origin;
};

using Reply = std::function<void(ErrorOr<nlohmann::json>)>;

// Answers every bridge call: checks the origin and the permission set, then runs the operation. Replies may
// come later (updater work runs off the window thread); every failure is a text for the page.
class Dispatcher {
public:
    Dispatcher(config::Configuration const&, platform::Platform&, std::shared_ptr<updater::HttpClient>, std::vector<std::string> trusted_origins);

    void invoke(Caller const&, std::string const& operation, nlohmann::json const& args, Reply);

    // A page went away or reloaded: its listeners go with it.
    void forget_window(std::string const& window_label);

    EventBus const& event_bus() const { return m_event_bus; }

private:
    using Handler = std::function<void(Caller const&, nlohmann::json const&, Reply&)>;

    void register_operations();
    void deliver(std::vector<Listener> const&, std::string const& event, nlohmann::json const& payload);
    void check_for_update(Reply);
    void download_and_install(Reply);

    config::Configuration const& m_configuration;
    platform::Platform& m_platform;
    std::shared_ptr<updater::HttpClient> m_http;
    std::vector<std::string> m_trusted_origins;
    EventBus m_event_bus;
    std::map<std::string, Handler, std::less<>> m_operations;
    std::shared_ptr<std::optional<updater::UpdateOffer>> m_last_offer;
};

}
