#include "server/cors.h"
#include "server/http_types.h"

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
