#include "server/cors.h"
#include "server/http_types.h"
#include "server/json_body.h"
#include "server/query_string.h"

#include <gtest/gtest.h>

using namespace kivoro::backend;

TEST(Cors, OnlyThePagesOriginsAreAllowed)
{
    struct Case {
        char const* origin;
        bool allowed;
    } const cases[] = {
        { "kivoro://app", true },
        { "http://127.0.0.1:5173", true },
        { "http://localhost:4173", true },
        { "https://127.0.0.1:5173", false },
        { "http://127.0.0.1", false },
        { "http://127.0.0.1:", false },
        { "http://127.0.0.1:80.evil.example", false },
        { "http://localhost.evil.example:80", false },
        { "kivoro://app.evil", false },
        { "null", false },
    };
    for (auto const& [origin, allowed] : cases)
        EXPECT_EQ(is_allowed_origin(origin), allowed) << origin;
}

TEST(PercentDecode, DecodesAndRejectsBrokenEscapes)
{
    std::string out;
    ASSERT_TRUE(percent_decode("a%20b+c%2F", out, false));
    EXPECT_EQ(out, "a b+c/");
    ASSERT_TRUE(percent_decode("a+b", out, true));
    EXPECT_EQ(out, "a b");
    for (auto const* bad : { "%", "%2", "%zz", "a%g0" })
        EXPECT_FALSE(percent_decode(bad, out, false)) << bad;
}

TEST(QueryParameter, MatchesWholeDecodedNamesOnly)
{
    struct Case {
        char const* query;
        char const* value;
    } const cases[] = {
        { "grant_type=password", "password" },
        { "xgrant_type=password", "" },
        { "a=1&grant_type=refresh_token&grant_type=password", "refresh_token" },
        { "grant_type=pass%77ord", "password" },
        { "grant%5Ftype=password", "password" },
        { "grant_type=%zz", "" },
        { "grant_type", "" },
    };
    for (auto const& [query, value] : cases)
        EXPECT_EQ(query_parameter(query, "grant_type"), value) << query;
}

TEST(JsonBody, NestingIsBoundedBeforeParsing)
{
    auto nested = [](size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    EXPECT_FALSE(parse_json_body(nested(MAX_JSON_BODY_DEPTH)).is_error());
    ASSERT_TRUE(parse_json_body(nested(MAX_JSON_BODY_DEPTH + 1)).is_error());
    EXPECT_EQ(parse_json_body(nested(100'000)).error(), JsonBodyError::TooDeep);
    // Brackets inside strings are text, not nesting.
    EXPECT_FALSE(parse_json_body("{\"a\": \"" + std::string(1000, '[') + "\\\"[\"}").is_error());
    EXPECT_EQ(parse_json_body("{\"a\": ").error(), JsonBodyError::Invalid);
}
