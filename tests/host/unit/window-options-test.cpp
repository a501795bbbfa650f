/*
 * Checks how a JSON record from a page becomes window options, and what the host declares for its
 * own main window. The parser tests pass small records to parse_window_options and look at
 * is_error() before touching value(), covering defaults, URL handling and refused input in turn.
 * The last test calls main_window_options directly, with no JSON involved.
 */
#include "bridge/window-options.h"
#include "config/main-window.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace kivoro;
using nlohmann::json;

TEST(WindowOptions, AbsentOptionsTakeTheHostDefaults)
{
    // A braced list of string-keyed pairs becomes a JSON object, so this record holds a label and
    // nothing else.
    auto options = bridge::parse_window_options({ { "label", "overlay" } });
    ASSERT_FALSE(options.is_error());
    auto const& o = options.value();
    EXPECT_EQ(o.url, "/");
    EXPECT_TRUE(o.visible && o.focus && o.maximizable && o.minimizable && o.closable && o.decorations && o.resizable);
    EXPECT_FALSE(o.maximized || o.fullscreen || o.always_on_top || o.skip_taskbar || o.transparent);
    EXPECT_EQ(o.placement, bridge::Placement::Given);
    EXPECT_FALSE(o.x || o.y);
}

TEST(WindowOptions, RelativePathsAreAnchoredAndForeignUrlsRefused)
{
    struct Case {
        char const* url;
        char const* expected; // nullptr: refused
    };
    // A path without a leading slash gains one, and a colon inside a query does not count as a
    // scheme. "//example.com/x" starts with a slash yet names another host, so it is refused. An
    // empty url is an error, unlike an absent one, which yields "/".
    Case const cases[] = {
        { "/overlay/", "/overlay/" },
        { "overlay/", "/overlay/" },
        { "/overlay/?a=b:c", "/overlay/?a=b:c" },
        { "https://example.com/", nullptr },
        { "//example.com/x", nullptr },
        { "javascript:alert(1)", nullptr },
        { "file:///etc/passwd", nullptr },
        { "", nullptr },
    };
    for (auto const& [url, expected] : cases) {
        auto options = bridge::parse_window_options({ { "label", "w" }, { "url", url } });
        if (!expected) {
            EXPECT_TRUE(options.is_error()) << url;
            // EXPECT_TRUE does not leave the test, so this skip keeps a null expected value out of
            // the comparison below.
            continue;
        }
        ASSERT_FALSE(options.is_error()) << url;
        EXPECT_EQ(options.value().url, expected);
    }
}

TEST(WindowOptions, WrongTypesAndBadLabelsAreErrors)
{
    // From the third record on, one field is bad at a time, so a refusal points to that field.
    // Zero height and x = 1e12 are numbers, but still refused for their value.
    json const records[] = {
        json::array(),
        json::object(),
        { { "label", "" } },
        { { "label", "has space" } },
        { { "label", 7 } },
        { { "label", "w" }, { "alwaysOnTop", "yes" } },
        { { "label", "w" }, { "width", "300" } },
        { { "label", "w" }, { "height", 0 } },
        { { "label", "w" }, { "x", 1e12 } },
        { { "label", "w" }, { "title", false } },
    };
    for (auto const& record : records)
        EXPECT_TRUE(bridge::parse_window_options(record).is_error()) << record.dump();
}

TEST(MainWindow, IsTheDeclaredFramelessCentredWindow)
{
    auto main = config::main_window_options("Kivoro");
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.title, "Kivoro");
    EXPECT_EQ(std::pair(main.width, main.height), std::pair(1200, 780));
    EXPECT_EQ(std::pair(*main.min_width, *main.min_height), std::pair(760, 480));
    EXPECT_EQ(main.placement, bridge::Placement::Centred);
    EXPECT_FALSE(main.decorations || main.transparent || main.always_on_top || main.skip_taskbar);
    EXPECT_TRUE(main.resizable && main.shadow && main.focus && main.visible);
}
