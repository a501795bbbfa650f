#include "platform/qt/qt-platform.h"

#include "facilities/link-opener.h"
#include "platform/qt/app-origin.h"
#include "platform/qt/asset-scheme-handler.h"
#include "platform/qt/bridge-object.h"
#include "platform/qt/desktop-notifications.h"
#include "platform/qt/host-page.h"
#include "platform/qt/host-window.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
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

QtPlatform::QtPlatform(config::Configuration const& configuration, std::shared_ptr<updater::HttpClient> http)
    : m_configuration(configuration)
    , m_mailbox(std::make_shared<Mailbox>())
{
    m_mailbox->receiver = this;
    auto const& settings = configuration.settings;
    if (settings.development_url.empty()) {
        m_base_url = app_url(QStringLiteral("/"));
    } else {
        m_base_url = QUrl(QString::fromStdString(settings.development_url));
    }
    m_trusted_origins << origin_of(m_base_url);

    // A named profile keeps local storage; its folder is named after the identifier, which never changes.
    auto identifier = QString::fromStdString(settings.application_identifier);
    m_profile = new QWebEngineProfile(identifier, this);
    m_profile->setPersistentStoragePath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QDir::separator() + identifier);
    m_profile->setCachePath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QDir::separator() + identifier);
    auto* web_settings = m_profile->settings();
    web_settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    web_settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, true);
    web_settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
    web_settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, true);
    web_settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
    web_settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);

    m_scheme_handler = new AssetSchemeHandler(*configuration.pages, this);
    m_profile->installUrlSchemeHandler(app_scheme, m_scheme_handler);

    // Facilities in their order: link opener and restart need nothing installed; then the updater, then
    // notifications.
    m_dispatcher = std::make_unique<bridge::Dispatcher>(configuration, *this, std::move(http), to_std(m_trusted_origins));
    m_notifications = new DesktopNotifications(QString::fromStdString(settings.product_name), identifier, this);
}

QtPlatform::~QtPlatform()
{
    shut_down();
}

ErrorOr<void> QtPlatform::open_main_window()
{
    return create_window(m_configuration.main_window);
}

void QtPlatform::shut_down()
{
    {
        std::lock_guard guard(m_mailbox->lock);
        m_mailbox->receiver = nullptr;
    }
    m_shutting_down = true;
    auto windows = std::move(m_windows);
    for (auto& [label, window] : windows)
        delete window.data();
    delete m_profile;
    m_profile = nullptr;
}

ErrorOr<void> QtPlatform::create_window(bridge::WindowOptions const& options)
{
    if (m_shutting_down)
        return make_error("the application is closing");
    if (window_with(options.label))
        return make_error("a window with the label '" + options.label + "' already exists");
    auto label = options.label;
    WindowServices services {
        .profile = m_profile,
        .trusted_origins = m_trusted_origins,
        .base_url = m_base_url,
        .on_call = [this, label](BridgeObject& bridge, QString const& message) { handle_call(label, bridge, message); },
        .open_external = [this](QUrl const& url) { (void)facilities::open_url(*this, url.toString(QUrl::FullyEncoded).toStdString()); },
        .on_page_reset = [this, label] { m_dispatcher->forget_window(label); },
        .on_closed = [this, label] { window_closed(label); },
    };
    m_windows[label] = new HostWindow(options, std::move(services));
    return {};
}

void QtPlatform::window_closed(std::string const& label)
{
    auto it = m_windows.find(label);
    if (it == m_windows.end())
        return;
    auto window = it->second;
    m_windows.erase(it);
    if (window)
        window->deleteLater();
    // No window outlives the main window: closing it ends the process.
    if (label == m_configuration.main_window.label)
        quit(0);
}

void QtPlatform::handle_call(std::string const& label, BridgeObject& bridge, QString const& message)
{
    auto parsed = nlohmann::json::parse(message.toStdString(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("id") || !parsed["id"].is_number_unsigned())
        return;
    auto id = parsed["id"].get<std::uint64_t>();
    auto operation = parsed.value("operation", nlohmann::json()).is_string() ? parsed["operation"].get<std::string>() : std::string();
    auto* window = window_with(label);
    auto origin = window ? origin_of(window->page().url()).toStdString() : std::string();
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

void QtPlatform::deliver_event(std::string const& label, std::string const& record_json)
{
    if (auto* window = window_with(label))
        emit window->bridge().eventDelivered(QString::fromStdString(record_json));
}

ErrorOr<void> QtPlatform::open_with_system(std::string const& url)
{
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), { QString::fromStdString(url) }))
        return make_error("the system handler (xdg-open) could not be started");
    return {};
}

void QtPlatform::show_notification(std::string const& title, std::string const& body, std::function<void(ErrorOr<void>)> done)
{
    m_notifications->show(QString::fromStdString(title), QString::fromStdString(body), std::move(done));
}

ErrorOr<void> QtPlatform::start_detached(std::string const& program, std::vector<std::string> const& arguments)
{
    QStringList list;
    for (auto const& argument : arguments)
        list << QString::fromStdString(argument);
    if (!QProcess::startDetached(QString::fromStdString(program), list))
        return make_error("could not start " + program);
    return {};
}

std::string QtPlatform::executable_path() const
{
    return QCoreApplication::applicationFilePath().toStdString();
}

std::vector<std::string> QtPlatform::arguments() const
{
    auto list = QCoreApplication::arguments();
    if (!list.isEmpty())
        list.removeFirst();
    return to_std(list);
}

void QtPlatform::quit(int exit_code)
{
    // Leave the event loop first; the pages and the profile are deleted after it returns.
    QMetaObject::invokeMethod(qApp, [exit_code] { QCoreApplication::exit(exit_code); }, Qt::QueuedConnection);
}

void QtPlatform::post_to_window_thread(std::function<void()> work)
{
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

Platform::Poster QtPlatform::window_thread_poster()
{
    return [mailbox = m_mailbox](std::function<void()> work) {
        std::lock_guard guard(mailbox->lock);
        if (mailbox->receiver)
            QMetaObject::invokeMethod(mailbox->receiver, std::move(work), Qt::QueuedConnection);
    };
}

}
