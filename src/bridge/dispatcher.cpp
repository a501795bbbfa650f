/*
 * Takes a page's call from invoke through the origin check, the permission check and the lookup in
 * m_operations, then to a handler set up by register_operations, which answers through the Reply.
 * Handlers for notifications and the updater pass the Reply on to a callback instead of answering
 * themselves. The updater handlers work on a detached thread and post the outcome back through the
 * platform's poster. A successful check leaves its offer in m_last_offer, and download_and_install
 * needs that offer, so the check has to come first. Events are looked up in m_event_bus, and
 * deliver posts one record for each listener.
 */
#include "bridge/dispatcher.h"

#include "config/permission-set.h"
#include "facilities/link-opener.h"
#include "facilities/restart.h"
#include "facilities/updater/installer-command.h"
#include "facilities/updater/updater.h"

#include <algorithm>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace kivoro::bridge {

using nlohmann::json;

namespace {

// A missing name, a null and a value of another type all give the same error. An empty string
// passes, so callers that need content check for it themselves.
ErrorOr<std::string> text_argument(json const& args, char const* name)
{
    auto it = args.find(name);
    if (it == args.end() || !it->is_string())
        return make_error(std::string("argument '") + name + "' must be a text");
    return it->get<std::string>();
}

// Operations on another window name it; without a label they act on the caller's own.
ErrorOr<std::string> window_label_argument(Caller const& caller, json const& args)
{
    // The fallback depends on the key being absent, not on its value: { "label": null } is an
    // error and does not act on the caller's window.
    return args.contains("label") ? text_argument(args, "label") : ErrorOr<std::string>(caller.window_label);
}

// Accepts 1 to 128 bytes from a fixed character set. For example "download:step/2" passes, while
// "a.b", "a b" and an empty name are refused. Listening, unlistening and emitting all go through
// here, so they agree on what a name may be.
ErrorOr<std::string> event_name_argument(json const& args)
{
    auto name = HOST_TRY(text_argument(args, "event"));
    // The lambda takes unsigned char because std::isalnum is undefined for negative values, which
    // a plain char can hold for bytes above 0x7f.
    bool valid = !name.empty() && name.size() <= 128 && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
    });
    if (!valid)
        return make_error("event names are letters, digits, '-', '/', ':' and '_': " + name);
    return name;
}

// Turns a result without a value into a reply: success becomes JSON null, an error is passed on.
ErrorOr<json> done(ErrorOr<void> result)
{
    if (result.is_error())
        return result.release_error();
    return json(nullptr);
}

// The values are matched by position, so their order here has to follow the order of the fields in
// UpdaterSettings.
updater::UpdaterSettings updater_settings(config::Settings const& settings)
{
    return { settings.update_endpoint, settings.update_public_key, settings.version, settings.package_kind };
}

}

// The configuration and the platform are kept as references and must outlive the dispatcher. The
// handlers capture `this`, so the object must stay at its address once constructed. m_last_offer
// points to an empty optional from the start, so it can be dereferenced before any check has run.
Dispatcher::Dispatcher(config::Configuration const& configuration, platform::Platform& platform, std::shared_ptr<updater::HttpClient> http, std::vector<std::string> trusted_origins)
    : m_configuration(configuration)
    , m_platform(platform)
    , m_http(std::move(http))
    , m_trusted_origins(std::move(trusted_origins))
    , m_last_offer(std::make_shared<std::optional<updater::UpdateOffer>>())
{
    register_operations();
}

// Every refusal here is answered through the reply, and the first failing test decides its text.
// The permission set is asked before the table: "window.theme" is allowed but has no handler, so
// it is "not available on this platform", while "window.show" is not in the set and is "not
// allowed".
void Dispatcher::invoke(Caller const& caller, std::string const& operation, json const& args_or_null, Reply reply)
{
    // The engine gets no security updates: only the application's own pages may reach the host.
    if (std::find(m_trusted_origins.begin(), m_trusted_origins.end(), caller.origin) == m_trusted_origins.end())
        return reply(make_error("bridge calls are only accepted from the application's pages"));
    switch (config::check_permission(caller.window_label, operation)) {
    case config::Permission::UnknownWindow:
        return reply(make_error("window '" + caller.window_label + "' may not call the host"));
    case config::Permission::OperationNotAllowed:
        return reply(make_error("operation not allowed: " + operation));
    case config::Permission::Allowed:
        break;
    }
    auto handler = m_operations.find(operation);
    if (handler == m_operations.end())
        return reply(make_error("operation not available on this platform: " + operation));
    // A call without arguments arrives as null; as an empty object it lets handlers look up names
    // without a test of their own.
    json args = args_or_null.is_null() ? json::object() : args_or_null;
    // Arrays, texts and numbers stop here, so handlers can rely on getting an object.
    if (!args.is_object())
        return reply(make_error("the arguments of " + operation + " must be an object"));
    // The handler gets the reply by reference and may move it away, so it must not be used after
    // this call.
    handler->second(caller, args, reply);
}

// Apart from event.unlisten this is the one way listeners leave the bus. Without it the ids of a
// page that is gone would still be sent events under the same window label.
void Dispatcher::forget_window(std::string const& window_label)
{
    m_event_bus.forget_window(window_label);
}

// The id differs for each listener, so each one gets its own record: listeners 3 and 5 of one
// event cause two posts with the same payload. An empty list posts nothing.
void Dispatcher::deliver(std::vector<Listener> const& listeners, std::string const& event, json const& payload)
{
    for (auto const& listener : listeners) {
        json record { { "event", event }, { "id", listener.id }, { "payload", payload } };
        // The label is copied and the record turned into text before posting, so the task does not
        // depend on the caller's list or payload, which may be gone when it runs.
        m_platform.post_to_window_thread([this, label = listener.window_label, text = record.dump()] { m_platform.deliver_event(label, text); });
    }
}

// Fills the table that invoke searches. A name added here must also be in the permission set,
// otherwise invoke refuses it before the lookup.
void Dispatcher::register_operations()
{
    // Makes a handler bound to one action on the caller's own window. The arguments are ignored,
    // so a label passed to these operations has no effect.
    auto window_action = [this](platform::WindowAction action) {
        return [this, action](Caller const& caller, json const&, Reply& reply) { reply(done(m_platform.window_action(caller.window_label, action))); };
    };
    m_operations["window.minimize"] = window_action(platform::WindowAction::Minimize);
    m_operations["window.toggleMaximize"] = window_action(platform::WindowAction::ToggleMaximize);
    m_operations["window.startMove"] = window_action(platform::WindowAction::StartMove);
    m_operations["window.toggleMaximizeByDoublePress"] = window_action(platform::WindowAction::ToggleMaximizeByDoublePress);
    // Closing can name another window, unlike the actions above. A bad label is answered before
    // the platform is asked to do anything.
    m_operations["window.close"] = [this](Caller const& caller, json const& args, Reply& reply) {
        auto label = window_label_argument(caller, args);
        if (label.is_error())
            return reply(label.release_error());
        reply(done(m_platform.window_action(label.value(), platform::WindowAction::Close)));
    };
    m_operations["window.outerPosition"] = [this](Caller const& caller, json const& args, Reply& reply) {
        auto label = window_label_argument(caller, args);
        if (label.is_error())
            return reply(label.release_error());
        auto position = m_platform.window_position(label.value());
        if (position.is_error())
            return reply(position.release_error());
        reply(json { { "x", position.value().x }, { "y", position.value().y } });
    };
    // One handler serves both names below, so the two lists cannot differ.
    auto list_windows = [this](Caller const&, json const&, Reply& reply) { reply(json(m_platform.window_labels())); };
    m_operations["window.list"] = list_windows;
    m_operations["webview.list"] = list_windows;
    m_operations["window.title"] = [this](Caller const& caller, json const&, Reply& reply) {
        auto title = m_platform.window_title(caller.window_label);
        // Both branches are wrapped in ErrorOr<json> because the conditional operator needs a
        // common type for an error and a JSON value.
        reply(title.is_error() ? ErrorOr<json>(title.release_error()) : ErrorOr<json>(json(title.value())));
    };
    m_operations["webview.create"] = [this](Caller const&, json const& args, Reply& reply) {
        // The options may sit under "options" or be the arguments themselves. If "options" is
        // present but not an object, the whole argument object is parsed instead, and it then
        // needs its own "label".
        auto options = parse_window_options(args.contains("options") && args["options"].is_object() ? args["options"] : args);
        if (options.is_error())
            return reply(options.release_error());
        reply(done(m_platform.create_window(options.value())));
    };

    m_operations["event.listen"] = [this](Caller const& caller, json const& args, Reply& reply) {
        auto event = event_name_argument(args);
        if (event.is_error())
            return reply(event.release_error());
        // The reply is the listener id, which the page has to keep: event.unlisten asks for it
        // together with the event name.
        reply(json(m_event_bus.listen(caller.window_label, event.release_value())));
    };
    m_operations["event.unlisten"] = [this](Caller const& caller, json const& args, Reply& reply) {
        auto event = event_name_argument(args);
        auto id = args.find("id");
        if (event.is_error())
            return reply(event.release_error());
        // Only unsigned integers pass, so -1, 3.0 and "3" are all refused before the conversion to
        // a 64-bit id.
        if (id == args.end() || !id->is_number_unsigned())
            return reply(make_error("argument 'id' must be a listener id"));
        // The result is not looked at: removing an id that is unknown, already removed or owned by
        // another window also replies null.
        m_event_bus.unlisten(caller.window_label, event.value(), id->get<std::uint64_t>());
        reply(json(nullptr));
    };
    m_operations["event.emit"] = [this](Caller const&, json const& args, Reply& reply) {
        auto event = event_name_argument(args);
        if (event.is_error())
            return reply(event.release_error());
        // Goes to the listeners of every window, the caller's included. A missing payload is sent
        // as null, and an event without listeners still succeeds.
        deliver(m_event_bus.listeners_of(event.value()), event.value(), args.value("payload", json(nullptr)));
        reply(json(nullptr));
    };
    m_operations["event.emitTo"] = [this](Caller const&, json const& args, Reply& reply) {
        auto event = event_name_argument(args);
        auto target = text_argument(args, "target");
        // Both arguments have been read by now; if both are bad, the page is told about the event
        // name.
        if (event.is_error() || target.is_error())
            return reply(event.is_error() ? event.release_error() : target.release_error());
        auto listeners = m_event_bus.listeners_of(event.value());
        // listeners_of returned a copy, so erasing here narrows this delivery and leaves the bus
        // as it was. A target without listeners ends with an empty list and still replies null.
        std::erase_if(listeners, [&](auto const& listener) { return listener.window_label != target.value(); });
        deliver(listeners, event.value(), args.value("payload", json(nullptr)));
        reply(json(nullptr));
    };

    // The handlers below keep a reference to the settings inside the configuration, not to a local
    // copy, so they stay valid for as long as the configuration does.
    auto const& settings = m_configuration.settings;
    m_operations["app.version"] = [&settings](Caller const&, json const&, Reply& reply) { reply(json(settings.version)); };
    m_operations["app.name"] = [&settings](Caller const&, json const&, Reply& reply) { reply(json(settings.product_name)); };
    m_operations["app.identifier"] = [&settings](Caller const&, json const&, Reply& reply) { reply(json(settings.application_identifier)); };
    m_operations["app.supportsMultipleWindows"] = [](Caller const&, json const&, Reply& reply) { reply(json(true)); };

    // The three permission queries give fixed answers and never ask the platform.
    m_operations["notification.isPermissionGranted"] = [](Caller const&, json const&, Reply& reply) { reply(json(true)); };
    m_operations["notification.permissionState"] = [](Caller const&, json const&, Reply& reply) { reply(json("granted")); };
    m_operations["notification.requestPermission"] = [](Caller const&, json const&, Reply& reply) { reply(json("granted")); };
    m_operations["notification.show"] = [this](Caller const&, json const& args, Reply& reply) {
        auto title = text_argument(args, "title");
        if (title.is_error())
            return reply(title.release_error());
        // Unlike the title, the body is optional: if it is missing or not a text, the notification
        // is shown with an empty one.
        auto body = args.contains("body") && args["body"].is_string() ? args["body"].get<std::string>() : std::string();
        // The callback holds its own copy of the reply, because the handler has returned by the
        // time a later result arrives.
        m_platform.show_notification(title.value(), body, [reply](ErrorOr<void> result) { reply(done(std::move(result))); });
    };

    m_operations["opener.openUrl"] = [this](Caller const&, json const& args, Reply& reply) {
        auto url = text_argument(args, "url");
        if (url.is_error())
            return reply(url.release_error());
        reply(done(facilities::open_url(m_platform, url.value())));
    };

    // The reply moves on to the worker, and the handler returns before there is an answer.
    m_operations["updater.check"] = [this](Caller const&, json const&, Reply& reply) { check_for_update(std::move(reply)); };
    m_operations["updater.downloadAndInstall"] = [this](Caller const&, json const&, Reply& reply) { download_and_install(std::move(reply)); };
    m_operations["process.restart"] = [this](Caller const&, json const&, Reply& reply) { reply(done(facilities::restart(m_platform))); };
}

// The settings, the poster and the shared offer are captured before the thread starts, so the
// worker reads no member. The offer is written only in the posted task, not on the worker.
void Dispatcher::check_for_update(Reply reply)
{
    // The worker holds no reference to the dispatcher or the platform: the process may end while it runs.
    std::thread([post = m_platform.window_thread_poster(), reply = std::move(reply), http = m_http, settings = updater_settings(m_configuration.settings), last_offer = m_last_offer]() mutable {
        auto result = updater::check_for_update(*http, settings);
        post([reply = std::move(reply), result = std::move(result), last_offer]() mutable {
            // A failed check returns before the assignment below and keeps the earlier offer. A
            // check that finds no update does overwrite it, with an empty optional.
            if (result.is_error())
                return reply(result.release_error());
            *last_offer = result.value();
            // Null tells the page that there is no update; otherwise it gets the offer's JSON
            // form.
            reply(result.value() ? result.value()->to_page_json() : json(nullptr));
        });
    }).detach();
}

// Each step that fails answers the page and leaves the program running; quit is reached only once
// the setup program has started. The offer is copied into the worker, so a check that finishes
// during the download cannot change what is being installed.
void Dispatcher::download_and_install(Reply reply)
{
    // The pointer itself is always set; it is the optional behind it that is empty until a check
    // has found an update.
    if (!m_last_offer->has_value())
        return reply(make_error("there is no update to install; check for one first"));
    std::thread([this, post = m_platform.window_thread_poster(), reply = std::move(reply), http = m_http, settings = updater_settings(m_configuration.settings), offer = **m_last_offer]() mutable {
        // Runs on the worker and must not use `this`, which is captured only to be handed to the
        // posted task.
        auto prepared = updater::download_and_prepare(*http, settings, offer);
        // Runs only while the platform, and so this dispatcher, still exists.
        post([this, reply = std::move(reply), prepared = std::move(prepared)]() mutable {
            if (prepared.is_error())
                return reply(prepared.release_error());
            // A program installed by the system's package manager cannot replace itself; say so while it still runs.
            auto folder = std::filesystem::path(m_platform.executable_path()).parent_path();
            if (::access(folder.c_str(), W_OK) != 0)
                return reply(make_error("the program's folder is not writable (" + folder.string() + "); update it with the system's package manager"));
            // What download_and_prepare lets through on this platform is always its own setup program.
            auto command = updater::installer_command(updater::InstallerKind::LinuxSetupProgram,
                { prepared.value().string(), m_platform.arguments(), m_platform.executable_path(), static_cast<long>(::getpid()), {} });
            if (command.is_error())
                return reply(command.release_error());
            // Has to succeed before quit: if the start fails, this process is still there to
            // report it.
            auto started = m_platform.start_detached(command.value().program, command.value().arguments);
            if (started.is_error())
                return reply(started.release_error());
            // The setup program replaces and restarts the program; this process ends now without answering, so the
            // page never goes on to a restart of the old version.
            m_platform.quit(0);
        });
    }).detach();
}

}
