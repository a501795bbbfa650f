#pragma once

#include "bridge/dispatcher.h"
#include "config/configuration.h"
#include "platform/platform.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <map>
#include <memory>
#include <mutex>

namespace kivoro::platform::qt {

class BridgeObject;
class EngineProfile;
class HostWindow;

// How a window group ends, decided by the process that holds the groups.
struct GroupEnds {
    std::function<void()> main_window_closed; // the group's other windows close with it
    std::function<void(int exit_code)> quit;  // the whole process (restart, update)
};

// One window group: a main window, the windows its page creates, their bridge and their event bus. Each start
// of the program gets its own group; the groups of one process share the engine profile.
class QtPlatform final : public QObject
    , public Platform {
public:
    QtPlatform(config::Configuration const&, EngineProfile&, std::shared_ptr<updater::HttpClient>, GroupEnds);
    ~QtPlatform() override;

    ErrorOr<void> open_main_window();
    // Closes every window of the group and deletes its pages (before the shared profile goes).
    void shut_down();

    ErrorOr<void> create_window(bridge::WindowOptions const&) override;
    std::vector<std::string> window_labels() const override;
    ErrorOr<void> window_action(std::string const& label, WindowAction) override;
    ErrorOr<std::string> window_title(std::string const& label) const override;
    ErrorOr<WindowPosition> window_position(std::string const& label) const override;
    void deliver_event(std::string const& label, std::string const& record_json) override;
    ErrorOr<void> open_with_system(std::string const& url) override;
    void show_notification(std::string const& title, std::string const& body, std::function<void(ErrorOr<void>)> done) override;
    ErrorOr<void> start_detached(std::string const& program, std::vector<std::string> const& arguments) override;
    std::string executable_path() const override;
    std::vector<std::string> arguments() const override;
    void quit(int exit_code) override;
    void post_to_window_thread(std::function<void()>) override;
    Poster window_thread_poster() override;

private:
    void handle_call(std::string const& label, BridgeObject&, QString const& message);
    void window_closed(std::string const& label);
    HostWindow* window_with(std::string const& label) const;

    config::Configuration const& m_configuration;
    EngineProfile& m_engine;
    GroupEnds m_ends;
    std::unique_ptr<bridge::Dispatcher> m_dispatcher;
    std::map<std::string, QPointer<HostWindow>> m_windows;
    bool m_shutting_down { false };
    struct Mailbox {
        std::mutex lock;
        QObject* receiver { nullptr };
    };
    std::shared_ptr<Mailbox> m_mailbox;
};

}
