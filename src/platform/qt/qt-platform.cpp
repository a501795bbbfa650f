/*
 * Runs one group of windows and connects their pages to the dispatcher. A page's message arrives
 * through the window's callback, is parsed and passed on with the window's label and origin, and
 * its result returns as a reply with the same id. Windows are found by label in a map of guarded
 * pointers, which the facilities' calls use too. Windows belong to the window thread; other
 * threads hand work over through a mailbox that shut_down closes before it deletes the windows.
 */
#include "platform/qt/qt-platform.h"

#include "facilities/link-opener.h"
#include "platform/qt/app-origin.h"
#include "platform/qt/bridge-object.h"
#include "platform/qt/desktop-notifications.h"
#include "platform/qt/detached-start.h"
#include "platform/qt/engine-profile.h"
#include "platform/qt/host-page.h"
#include "platform/qt/host-window.h"
#include "platform/qt/warm-page.h"

#include <QApplication>
#include <nlohmann/json.hpp>

namespace kivoro::platform::qt {

namespace {

std::vector<std::string> to_std(QStringList const& list)
{
    std::vector<std::string> result;
    for (auto const& item : list)
        result.push_back(item.toStdString());
    return result;
}

// A success gives {"id":7,"ok":true,"value":…}, a failure has "error" instead of "value". Invalid
// UTF-8 is replaced, because dump would otherwise throw on it.
QString reply_text(std::uint64_t id, ErrorOr<nlohmann::json> const& result)
{
    nlohmann::json reply { { "id", id }, { "ok", !result.is_error() } };
    if (result.is_error())
        reply["error"] = result.error().message;
    else
        reply["value"] = result.value();
    return QString::fromStdString(reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}

QtPlatform::QtPlatform(config::Configuration const& configuration, EngineProfile& engine, std::shared_ptr<updater::HttpClient> http,
    GroupEnds ends)
    : m_configuration(configuration)
    , m_engine(engine)
    , m_ends(std::move(ends))
    , m_mailbox(std::make_shared<Mailbox>())
{
    // Set before the dispatcher is given this object, so a poster obtained from it already has its
    // receiver.
    m_mailbox->receiver = this;
    // Facilities in their order: link opener and restart need nothing installed; then the updater, then
    // notifications (the engine profile's).
    m_dispatcher = std::make_unique<bridge::Dispatcher>(configuration, *this, std::move(http), to_std(engine.trusted_origins()));
}

QtPlatform::~QtPlatform()
{
    shut_down();
}

ErrorOr<void> QtPlatform::open_main_window()
{
    return create_window(m_configuration.main_window);
}

// The destructor calls this again after an explicit call; the second run finds no windows left.
void QtPlatform::shut_down()
{
    {
        // Waits for a poster that is just handing over work; afterwards posters drop theirs. Work
        // queued earlier can still run until this object is destroyed.
        std::lock_guard guard(m_mailbox->lock);
        m_mailbox->receiver = nullptr;
    }
    m_shutting_down = true;
    // Moved out first, so that window_closed, if reached during the deletions, finds no entry and
    // does not report the main window as closed.
    auto windows = std::move(m_windows);
    for (auto& [label, window] : windows)
        delete window.data();
}

ErrorOr<void> QtPlatform::create_window(bridge::WindowOptions const& options)
{
    if (m_shutting_down)
        return make_error("the application is closing");
    // The label is the key for the map and for the dispatcher, so two live windows may not share
    // it. An entry whose window is already gone does not count and is overwritten below.
    if (window_with(options.label))
        return make_error("a window with the label '" + options.label + "' already exists");
    // The callbacks outlive this call and the caller's options, so they capture a copy.
    auto label = options.label;
    WindowServices services {
        .profile = m_engine.profile(),
        .trusted_origins = m_engine.trusted_origins(),
        .base_url = m_engine.base_url(),
        .on_call = [this, label](BridgeObject& bridge, QString const& message) { handle_call(label, bridge, message); },
        .open_external = [this](QUrl const& url) { (void)facilities::open_url(*this, url.toString(QUrl::FullyEncoded).toStdString()); },
        .on_page_reset = [this, label] { m_dispatcher->forget_window(label); },
        .on_closed = [this, label] { window_closed(label); },
        .warm_page = &m_engine.warm_page(),
    };
    auto* window = new HostWindow(options, std::move(services));
    // The map does not own the window: window_closed or shut_down deletes it.
    m_windows[label] = window;
    // The next window's spare waits until this one has loaded.
    connect(&window->page(), &QWebEnginePage::loadFinished, &m_engine.warm_page(), &WarmPage::prepare_when_idle);
    return {};
}

// Reached from the window's closeEvent. The entry goes first, which frees the label at once, while
// the widget lives on until the event loop deletes it. That delay also keeps label valid for the
// comparison below, since it refers to the copy inside the window's own callback.
void QtPlatform::window_closed(std::string const& label)
{
    auto it = m_windows.find(label);
    if (it == m_windows.end())
        return;
    auto window = it->second;
    m_windows.erase(it);
    if (window)
        window->deleteLater();
    // No window outlives the main window of its group.
    if (label == m_configuration.main_window.label)
        m_ends.main_window_closed();
}

void QtPlatform::handle_call(std::string const& label, BridgeObject& bridge, QString const& message)
{
    auto parsed = nlohmann::json::parse(message.toStdString(), nullptr, false);
    // Without a usable id no reply could be matched to the call, so the message is dropped
    // silently. This covers broken JSON as well as ids such as -1, 1.5 or "7".
    if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("id") || !parsed["id"].is_number_unsigned())
        return;
    auto id = parsed["id"].get<std::uint64_t>();
    // A missing or non-text operation becomes an empty name and still goes to the dispatcher, so
    // the call can be answered under its id.
    auto operation = parsed.value("operation", nlohmann::json()).is_string() ? parsed["operation"].get<std::string>() : std::string();
    auto* window = window_with(label);
    // Read from the page's current address rather than from the message, so the page cannot state
    // its own origin. It is empty when the window is no longer in the map.
    auto origin = window ? origin_of(window->page().url()).toStdString() : std::string();
    // The result may come after the window has closed; the reply is then dropped.
    QPointer<BridgeObject> target(&bridge);
    m_dispatcher->invoke({ label, origin }, operation, parsed.value("args", nlohmann::json()), [target, id](ErrorOr<nlohmann::json> result) {
        if (target)
            emit target->replied(reply_text(id, result));
    });
}

std::vector<std::string> QtPlatform::window_labels() const
{
    std::vector<std::string> labels;
    for (auto const& [label, window] : m_windows) {
        if (window)
            labels.push_back(label);
    }
    return labels;
}

HostWindow* QtPlatform::window_with(std::string const& label) const
{
    auto it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : it->second.data();
}

ErrorOr<void> QtPlatform::window_action(std::string const& label, WindowAction action)
{
    auto* found = window_with(label);
    if (!found)
        return make_error("no window with the label '" + label + "'");
    auto& window = *found;
    switch (action) {
    case WindowAction::Minimize:
        window.showMinimized();
        break;
    case WindowAction::ToggleMaximize:
        window.toggle_maximize();
        break;
    case WindowAction::ToggleMaximizeByDoublePress:
        window.toggle_maximize_by_double_press();
        break;
    case WindowAction::Close:
        // Runs window_closed before it returns. The reference stays valid, because the window is
        // only scheduled for deletion.
        window.close();
        break;
    case WindowAction::StartMove:
        window.start_move();
        break;
    }
    return {};
}

ErrorOr<std::string> QtPlatform::window_title(std::string const& label) const
{
    auto* window = window_with(label);
    if (!window)
        return make_error("no window with the label '" + label + "'");
    return window->windowTitle().toStdString();
}

ErrorOr<WindowPosition> QtPlatform::window_position(std::string const& label) const
{
    auto* window = window_with(label);
    if (!window)
        return make_error("no window with the label '" + label + "'");
    // The corner includes the window frame, matching what move() sets for a top-level window.
    auto corner = window->frameGeometry().topLeft();
    return WindowPosition { corner.x(), corner.y() };
}

void QtPlatform::deliver_event(std::string const& label, std::string const& record_json)
{
    // An event for a window that has closed meanwhile is dropped without an error.
    if (auto* window = window_with(label))
        emit window->bridge().eventDelivered(QString::fromStdString(record_json));
}

ErrorOr<void> QtPlatform::open_with_system(std::string const& url)
{
    // Reports only whether the program could be started, not whether it opened the address.
    if (qt::start_detached("xdg-open", { url }).is_error())
        return make_error("the system handler (xdg-open) could not be started");
    return {};
}

void QtPlatform::show_notification(std::string const& title, std::string const& body, std::function<void(ErrorOr<void>)> done)
{
    m_engine.notifications().show(QString::fromStdString(title), QString::fromStdString(body), std::move(done));
}

ErrorOr<void> QtPlatform::start_detached(std::string const& program, std::vector<std::string> const& arguments)
{
    // The qualified name is needed: a plain start_detached would find this method and recurse
    // without end.
    return qt::start_detached(program, arguments);
}

std::string QtPlatform::executable_path() const
{
    return QCoreApplication::applicationFilePath().toStdString();
}

std::vector<std::string> QtPlatform::arguments() const
{
    auto list = QCoreApplication::arguments();
    // The first entry is the program itself; for "app --debug" the result is just "--debug".
    if (!list.isEmpty())
        list.removeFirst();
    return to_std(list);
}

void QtPlatform::quit(int exit_code)
{
    m_ends.quit(exit_code);
}

void QtPlatform::post_to_window_thread(std::function<void()> work)
{
    // Queued even when called on the window thread, so the work runs after the current handler has
    // returned. The caller must know that this object still exists; window_thread_poster has no
    // such condition.
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

Platform::Poster QtPlatform::window_thread_poster()
{
    // The poster shares the mailbox and may outlive the platform. The lock is held while posting,
    // so the receiver cannot be cleared and destroyed in between. The work itself runs later,
    // outside the lock.
    return [mailbox = m_mailbox](std::function<void()> work) {
        std::lock_guard guard(mailbox->lock);
        if (mailbox->receiver)
            QMetaObject::invokeMethod(mailbox->receiver, std::move(work), Qt::QueuedConnection);
    };
}

}
