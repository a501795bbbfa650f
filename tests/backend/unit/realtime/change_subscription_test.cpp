/*
 * Parses the JSON settings of a realtime change subscription and checks which changes it accepts.
 * Acceptance has two parts tested separately: covers looks at the event, schema and table, while
 * matches applies the column filter to a row. Further tests compare the ids of equal and differing
 * settings and the reasons given for refused ones.
 */
#include "realtime/change_subscription.h"

#include <gtest/gtest.h>

using namespace kivoro::backend::realtime;
using nlohmann::json;

namespace {

// For settings that are expected to parse; a refusal is recorded as a test failure with its
// reason. Tests of refusals call parse_change_subscription directly.
ChangeSubscription subscription(json config)
{
    auto result = parse_change_subscription(config);
    if (result.is_error())
        ADD_FAILURE() << result.error().reason;
    return result.release_value();
}

}

TEST(ChangeSubscription, FiltersMatchTheRowAsDecoded)
{
    // The row mixes JSON types on purpose: filter text such as "3" or "true" has to match a number
    // or a boolean, not just strings.
    json row = json::parse(R"({"id":"a","channel_id":"c1","count":3,"done":true,"gone":null,"name":"o\"brien"})");
    struct Case {
        char const* filter;
        bool matches;
    };
    // A null or missing column matches neither eq nor neq. The quoted item "o,brien" is one value
    // with a comma, which differs from the row's name with its double quote.
    std::vector<Case> cases {
        { "channel_id=eq.c1", true },
        { "channel_id=eq.c2", false },
        { "channel_id=neq.c2", true },
        { "channel_id=in.(c0,c1)", true },
        { "channel_id=in.(c0,c2)", false },
        { "count=eq.3", true },
        { "done=eq.true", true },
        { "gone=eq.null", false }, // null equals nothing, as in SQL
        { "gone=neq.x", false },
        { "missing=eq.a", false },
        { "name=in.(\"o,brien\",x)", false },
        { "channel_id=in.(\"c1\")", true },
    };
    for (auto const& c : cases) {
        auto s = subscription({ { "event", "*" }, { "schema", "public" }, { "table", "messages" }, { "filter", c.filter } });
        EXPECT_EQ(s.matches(row), c.matches) << c.filter;
    }
}

TEST(ChangeSubscription, CoversTheRequestedEventAndTable)
{
    auto insert_only = subscription({ { "event", "INSERT" }, { "schema", "public" }, { "table", "messages" } });
    EXPECT_TRUE(insert_only.covers(ChangeKind::Insert, "public", "messages"));
    EXPECT_FALSE(insert_only.covers(ChangeKind::Delete, "public", "messages"));
    EXPECT_FALSE(insert_only.covers(ChangeKind::Insert, "public", "dm_messages"));
    EXPECT_FALSE(insert_only.covers(ChangeKind::Insert, "auth", "messages"));

    // With no table given, the subscription covers tables across the schema, and "*" accepts any
    // event kind tried here.
    auto whole_schema = subscription({ { "event", "*" }, { "schema", "public" } });
    EXPECT_TRUE(whole_schema.covers(ChangeKind::Update, "public", "friendships"));
}

TEST(ChangeSubscription, EqualBindingsShareAnIdAndDifferentOnesDoNot)
{
    // The two settings differ in the filter alone, so unequal ids show that the filter takes part
    // in the id. Equal settings parsed twice must yield the same id.
    json config { { "event", "*" }, { "schema", "public" }, { "table", "messages" }, { "filter", "channel_id=eq.1" } };
    json other = config;
    other["filter"] = "channel_id=eq.2";
    EXPECT_EQ(subscription(config).id, subscription(config).id);
    EXPECT_NE(subscription(config).id, subscription(other).id);
}

TEST(ChangeSubscription, RefusesMalformedBindings)
{
    // Each entry pairs a setting with a fragment of the expected reason, which leaves the rest of
    // the wording free to change.
    std::vector<std::pair<json, char const*>> cases {
        { json::array(), "must be an object" },
        { { { "event", "TRUNCATE" }, { "schema", "public" } }, "event must be one of" },
        { { { "event", "*" } }, "schema is required" },
        { { { "event", 1 }, { "schema", "public" } }, "must be strings" },
        { { { "event", "*" }, { "schema", "public" }, { "filter", "a=eq.1" } }, "a filter needs a table" },
        { { { "event", "*" }, { "schema", "public" }, { "table", "t" }, { "filter", "=eq.1" } }, "filter must look like" },
        { { { "event", "*" }, { "schema", "public" }, { "table", "t" }, { "filter", "a=gt.1" } }, "not supported" },
        { { { "event", "*" }, { "schema", "public" }, { "table", "t" }, { "filter", "a=in.1,2" } }, "must list its values" },
    };
    for (auto const& [config, reason] : cases) {
        auto result = parse_change_subscription(config);
        ASSERT_TRUE(result.is_error()) << config.dump();
        EXPECT_NE(result.error().reason.find(reason), std::string::npos) << config.dump() << " -> " << result.error().reason;
    }
}
