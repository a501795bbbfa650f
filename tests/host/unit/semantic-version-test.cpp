/*
 * Checks the ordering of parsed versions and the texts that the parser must refuse.
 */
#include "facilities/updater/semantic-version.h"

#include <gtest/gtest.h>

using kivoro::updater::SemanticVersion;

namespace {
// Uses EXPECT because gtest's ASSERT macros need a void function; after a failure a default
// version lets the test go on.
SemanticVersion v(char const* text)
{
    auto parsed = SemanticVersion::parse(text);
    EXPECT_FALSE(parsed.is_error()) << text;
    return parsed.is_error() ? SemanticVersion {} : parsed.value();
}
}

TEST(SemanticVersion, OrdersByPrecedence)
{
    // Each is lower than the next, per the semantic-versioning precedence example plus numeric fields.
    char const* ascending[] = { "0.2.2", "0.2.3-alpha", "0.2.3-alpha.1", "0.2.3-alpha.beta", "0.2.3-beta", "0.2.3-beta.2",
        "0.2.3-beta.11", "0.2.3-rc.1", "0.2.3", "0.2.4", "0.2.10", "0.10.0", "1.0.0", "10.0.0" };
    // Compares neighbours only. "beta.2" before "beta.11" and "0.2.4" before "0.2.10" show that
    // numbers are not compared as text.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i)
        EXPECT_LT(v(ascending[i]), v(ascending[i + 1])) << ascending[i] << " < " << ascending[i + 1];
    // Build metadata does not count in comparisons.
    EXPECT_EQ(v("0.2.3+build.5"), v("0.2.3"));
}

TEST(SemanticVersion, RejectsWhatIsNotAVersion)
{
    for (auto text : { "", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.-3", "a.b.c", "1.2.3-", "1.2.3-01", "1.2.3-a..b", "1.2.3+", " 1.2.3", "99999999999999999999.0.0" })
        EXPECT_TRUE(SemanticVersion::parse(text).is_error()) << text;
}
