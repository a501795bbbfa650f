#include "bridge/dispatcher.h"
#include "config/configuration.h"
#include "config/permission-set.h"
#include "fake-platform.h"

#include <gtest/gtest.h>

namespace kivoro::assets {
AssetTable const& fixture_pages();
}

using namespace kivoro;
using nlohmann::json;

namespace {

constexpr char app_origin[] = "kivoro://app";

class NoNetwork final : public updater::HttpClient {
public:
    ErrorOr<updater::HttpResponse> get(std::string const& url) override { return make_error("no network in unit tests: " + url); }
};

class DispatcherTest : public ::testing::Test {
protected:
    DispatcherTest()
        : configuration(config::build_configuration(config::compiled_in_settings(), assets::fixture_pages()).release_value())
        , dispatcher(configuration, platform, std::make_shared<NoNetwork>(), { app_origin })
    {
        platform.windows.emplace("main", configuration.main_window);
    }

    // Invokes as the page of a window and returns the settled reply.
    ErrorOr<json> call(std::string const& label, std::string const& operation, json args = json::object(), std::string origin = app_origin)
    {
        std::optional<ErrorOr<json>> reply;
        dispatcher.invoke({ label, origin }, operation, args, [&](ErrorOr<json> result) { reply.emplace(std::move(result)); });
        platform.drain();
        EXPECT_TRUE(reply.has_value()) << operation << " never answered";
        return reply.value_or(make_error("no reply"));
    }

    std::vector<json> delivered_to(std::string const& label)
    {
        std::vector<json> records;
        for (auto const& [target, text] : platform.delivered) {
            if (target == label)
                records.push_back(json::parse(text));
        }
        return records;
    }

    config::Configuration configuration;
    test_support::FakePlatform platform;
    bridge::Dispatcher dispatcher;
};

TEST_F(DispatcherTest, PermissionSetIsCheckedPerWindowLabelAndOperation)
{
    struct Case {
        char const* label;
        char const* operation;
        bool allowed;
    };
    Case const cases[] = {
        { "main", "window.minimize", true },
        { "overlay", "window.minimize", true },
        { "overlay", "window.startMove", true },
        { "main", "window.setPosition", false },
        { "overlay", "window.setPosition", false },
        { "main", "window.setAlwaysOnTop", false },
        { "main", "window.show", false },
        { "main", "process.exit", false },
        { "main", "process.restart", true },
        { "main", "updater.downloadAndInstall", true },
        { "main", "path.join", true },
        { "settings", "app.version", false },
        { "", "app.version", false },
    };
    for (auto const& [label, operation, allowed] : cases)
        EXPECT_EQ(config::check_permission(label, operation) == config::Permission::Allowed, allowed) << label << " " << operation;
}

TEST_F(DispatcherTest, RefusedCallsRejectWithATextAndChangeNothing)
{
    platform.windows.emplace("overlay", bridge::WindowOptions { .label = "overlay" });
    struct Case {
        char const* label;
        char const* operation;
        std::string origin;
        char const* message_part;
    };
    Case const cases[] = {
        { "overlay", "window.setPosition", app_origin, "operation not allowed: window.setPosition" },
        { "devtools", "window.minimize", app_origin, "may not call the host" },
        { "main", "window.minimize", "https://evil.example", "only accepted from the application's pages" },
        { "main", "window.minimize", "", "only accepted from the application's pages" },
        { "main", "tray.new", app_origin, "not available on this platform" },
    };
    for (auto const& [label, operation, origin, message_part] : cases) {
        auto result = call(label, operation, json::object(), origin);
        ASSERT_TRUE(result.is_error()) << operation;
        EXPECT_NE(result.error().message.find(message_part), std::string::npos) << result.error().message;
    }
    EXPECT_TRUE(platform.actions.empty());
}

TEST_F(DispatcherTest, WindowOperationsActOnTheCallingWindowAndCloseTakesALabel)
{
    platform.windows.emplace("overlay", bridge::WindowOptions { .label = "overlay" });
    ASSERT_FALSE(call("overlay", "window.minimize").is_error());
    ASSERT_FALSE(call("main", "window.startMove").is_error());
    ASSERT_FALSE(call("main", "window.close", { { "label", "overlay" } }).is_error());
    using platform::WindowAction;
    std::vector<std::pair<std::string, WindowAction>> expected { { "overlay", WindowAction::Minimize }, { "main", WindowAction::StartMove }, { "overlay", WindowAction::Close } };
    EXPECT_EQ(platform.actions, expected);
    EXPECT_EQ(call("main", "window.list").value(), json({ "main" }));
    EXPECT_TRUE(call("main", "window.close", { { "label", "overlay" } }).is_error());
}

TEST_F(DispatcherTest, OuterPositionOfTheCallerOrOfANamedWindow)
{
    platform.windows.emplace("overlay", bridge::WindowOptions { .label = "overlay", .x = 900, .y = 140 });
    auto named = call("main", "window.outerPosition", { { "label", "overlay" } });
    ASSERT_FALSE(named.is_error()) << named.error().message;
    EXPECT_EQ(named.value(), json({ { "x", 900 }, { "y", 140 } }));
    auto own = call("overlay", "window.outerPosition");
    ASSERT_FALSE(own.is_error()) << own.error().message;
    EXPECT_EQ(own.value(), json({ { "x", 900 }, { "y", 140 } }));
    EXPECT_TRUE(call("main", "window.outerPosition", { { "label", "nothing" } }).is_error());
    EXPECT_TRUE(call("main", "window.outerPosition", { { "label", 7 } }).is_error());
}

TEST_F(DispatcherTest, CreatesWindowsFromOptionRecordsAndRefusesATakenLabel)
{
    json overlay { { "label", "overlay" }, { "url", "/overlay/" }, { "width", 280 }, { "height", 360 }, { "x", 40 }, { "y", 50 },
        { "alwaysOnTop", true }, { "decorations", false }, { "transparent", true }, { "skipTaskbar", true }, { "resizable", false },
        { "shadow", false }, { "focus", false } };
    ASSERT_FALSE(call("main", "webview.create", overlay).is_error());
    auto const& created = platform.windows.at("overlay");
    EXPECT_EQ(created.url, "/overlay/");
    EXPECT_EQ(created.x, 40);
    EXPECT_TRUE(created.always_on_top && created.skip_taskbar && created.transparent);
    EXPECT_FALSE(created.decorations || created.resizable || created.focus || created.shadow);

    overlay["title"] = "second";
    auto again = call("main", "webview.create", overlay);
    ASSERT_TRUE(again.is_error());
    EXPECT_NE(again.error().message.find("already exists"), std::string::npos);
    EXPECT_EQ(platform.windows.at("overlay").title, "");
    EXPECT_EQ(call("main", "webview.list").value(), json({ "main", "overlay" }));
}

TEST_F(DispatcherTest, EmitReachesEveryListenerOfThatNameInEveryWindowTheSenderIncluded)
{
    auto main_id = call("main", "event.listen", { { "event", "voice-overlay-state" } }).value();
    auto overlay_id = call("overlay", "event.listen", { { "event", "voice-overlay-state" } }).value();
    call("overlay", "event.listen", { { "event", "voice-overlay-action" } });
    EXPECT_NE(main_id, overlay_id);

    ASSERT_FALSE(call("main", "event.emit", { { "event", "voice-overlay-state" }, { "payload", { { "muted", true } } } }).is_error());
    auto to_main = delivered_to("main");
    auto to_overlay = delivered_to("overlay");
    ASSERT_EQ(to_main.size(), 1u);
    ASSERT_EQ(to_overlay.size(), 1u);
    EXPECT_EQ(to_main[0], json({ { "event", "voice-overlay-state" }, { "id", main_id }, { "payload", { { "muted", true } } } }));
    EXPECT_EQ(to_overlay[0]["id"], overlay_id);

    // Events nobody listens to are lost; a removed listener hears nothing more.
    platform.delivered.clear();
    call("main", "event.emit", { { "event", "voice-overlay-ready" } });
    EXPECT_TRUE(platform.delivered.empty());
    ASSERT_FALSE(call("overlay", "event.unlisten", { { "event", "voice-overlay-state" }, { "id", overlay_id } }).is_error());
    call("overlay", "event.emit", { { "event", "voice-overlay-state" } });
    EXPECT_EQ(delivered_to("overlay").size(), 0u);
    EXPECT_EQ(delivered_to("main").size(), 1u);
    EXPECT_EQ(delivered_to("main")[0]["payload"], json(nullptr));
}

TEST_F(DispatcherTest, AWindowCannotRemoveAnotherWindowsListenerAndAClosedPageLosesItsListeners)
{
    auto main_id = call("main", "event.listen", { { "event", "ping" } }).value();
    call("overlay", "event.unlisten", { { "event", "ping" }, { "id", main_id } });
    call("overlay", "event.emit", { { "event", "ping" } });
    EXPECT_EQ(delivered_to("main").size(), 1u);

    platform.delivered.clear();
    dispatcher.forget_window("main");
    call("overlay", "event.emit", { { "event", "ping" } });
    EXPECT_TRUE(platform.delivered.empty());
}

TEST_F(DispatcherTest, BadArgumentsRejectWithAText)
{
    struct Case {
        char const* operation;
        json args;
    };
    Case const cases[] = {
        { "event.listen", json::object() },
        { "event.listen", { { "event", "" } } },
        { "event.listen", { { "event", "has space" } } },
        { "event.emit", { { "event", 3 } } },
        { "event.unlisten", { { "event", "x" }, { "id", "one" } } },
        { "webview.create", { { "url", "/overlay/" } } },
        { "webview.create", { { "label", "x" }, { "width", "wide" } } },
        { "notification.show", { { "body", "no title" } } },
        { "opener.openUrl", json::object() },
        { "app.version", json::array() },
    };
    for (auto const& [operation, args] : cases) {
        auto result = call("main", operation, args);
        EXPECT_TRUE(result.is_error()) << operation << " " << args.dump();
    }
}

TEST_F(DispatcherTest, ApplicationNotificationAndOpenerOperations)
{
    EXPECT_EQ(call("main", "app.version").value(), "0.2.3");
    EXPECT_EQ(call("main", "notification.isPermissionGranted").value(), true);
    EXPECT_EQ(call("overlay", "notification.requestPermission").value(), "granted");

    ASSERT_FALSE(call("main", "notification.show", { { "title", "Ana" }, { "body", "oi" } }).is_error());
    EXPECT_EQ(platform.notifications, (std::vector<std::pair<std::string, std::string>> { { "Ana", "oi" } }));

    for (auto url : { "https://example.com/a?b=1", "http://x.test", "mailto:ana@example.com", "tel:+5511999999999" })
        EXPECT_FALSE(call("main", "opener.openUrl", { { "url", url } }).is_error()) << url;
    for (auto url : { "file:///etc/passwd", "javascript:alert(1)", "smb://host/share", "https://x.test/\nrm" })
        EXPECT_TRUE(call("main", "opener.openUrl", { { "url", url } }).is_error()) << url;
    EXPECT_EQ(platform.opened.size(), 4u);
}

TEST_F(DispatcherTest, RestartRelaunchesWithTheSameArgumentsThenQuits)
{
    ASSERT_FALSE(call("main", "process.restart").is_error());
    ASSERT_EQ(platform.started.size(), 1u);
    EXPECT_EQ(platform.started[0].first, "/opt/kivoro/kivoro");
    EXPECT_EQ(platform.started[0].second, std::vector<std::string> { "--flag" });
    EXPECT_EQ(platform.quit_code, 0);
}

TEST_F(DispatcherTest, InstallWithoutACheckedOfferRejects)
{
    auto result = call("main", "updater.downloadAndInstall");
    ASSERT_TRUE(result.is_error());
    EXPECT_TRUE(platform.started.empty());
}

}
