/*
 * Feeds manifest texts to the update check and looks at its three possible results: an error,
 * success without an offer, or an offer. The evaluation works on the text alone, so no server is
 * needed. The date check that manifests depend on is also tested directly.
 */
#include "facilities/updater/manifest.h"

#include <gtest/gtest.h>

using namespace kivoro::updater;

namespace {

// Fixes the installed version at 0.2.3 and the package kind at "setup", so the tests vary only the
// manifest.
auto evaluate(std::string const& body) { return evaluate_manifest(body, "0.2.3", "setup"); }

}

TEST(Manifest, DecidesBetweenNoUpdateAndAnOffer)
{
    // An equal version is a success holding an empty optional, not an error.
    auto same = evaluate(R"({"version":"0.2.3","url":"https://x/a","signature":"s"})");
    ASSERT_FALSE(same.is_error());
    EXPECT_FALSE(same.value().has_value());

    // Only a Windows target is listed, yet this is no error: an older version needs no matching
    // target.
    auto older = evaluate(R"({"version":"0.1.9","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})");
    ASSERT_FALSE(older.is_error());
    EXPECT_FALSE(older.value().has_value());

    // The "v" in front of the version is accepted and does not appear in the offer.
    auto newer = evaluate(R"({"version":"v0.3.0","notes":"Correções","pub_date":"2026-12-01T10:00:00Z","url":"https://x/a.zip","signature":"c2ln"})");
    ASSERT_FALSE(newer.is_error());
    ASSERT_TRUE(newer.value().has_value());
    auto const& offer = *newer.value();
    EXPECT_EQ(offer.version, "0.3.0");
    EXPECT_EQ(offer.download.url, "https://x/a.zip");
    auto page = offer.to_page_json();
    EXPECT_EQ(page["version"], "0.3.0");
    EXPECT_EQ(page["currentVersion"], "0.2.3");
    EXPECT_EQ(page["notes"], "Correções");
    EXPECT_EQ(page["date"], "2026-12-01T10:00:00Z");
    // The page is told about the update but gets neither the download address nor the signature.
    EXPECT_FALSE(page.contains("url") || page.contains("signature"));
}

TEST(Manifest, PicksThePackageKindTargetFirstThenThePlainTarget)
{
    // Both Linux entries fit this machine; the one ending in the package kind wins although it is
    // listed second.
    auto both = evaluate(R"({"version":"1.0.0","platforms":{
        "linux-x86_64":{"url":"plain","signature":"s"},
        "linux-x86_64-setup":{"url":"kind","signature":"s"},
        "windows-x86_64":{"url":"win","signature":"s"}}})");
    ASSERT_FALSE(both.is_error());
    EXPECT_EQ((*both.value()).download.url, "kind");

    auto plain = evaluate(R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"plain","signature":"s"}}})");
    ASSERT_FALSE(plain.is_error());
    EXPECT_EQ((*plain.value()).download.url, "plain");

    // A newer version without a target for this system is an error that names the target, so it
    // cannot pass for "up to date".
    auto missing = evaluate(R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"win","signature":"s"}}})");
    ASSERT_TRUE(missing.is_error());
    EXPECT_NE(missing.error().message.find("linux-x86_64"), std::string::npos);
}

TEST(Manifest, MalformedManifestsFailTheCheck)
{
    // Covers text that is not a JSON object, a missing, numeric or two-part version, a missing url
    // or signature at the top level or inside a target, an unreadable date or one with month 13,
    // and notes or platforms of the wrong type.
    char const* bodies[] = {
        "",
        "not json",
        "[]",
        R"({"url":"u","signature":"s"})",
        R"({"version":3,"url":"u","signature":"s"})",
        R"({"version":"1.0","url":"u","signature":"s"})",
        R"({"version":"1.0.0"})",
        R"({"version":"1.0.0","url":"u"})",
        R"({"version":"1.0.0","signature":"s"})",
        R"({"version":"1.0.0","url":"u","signature":"s","pub_date":"yesterday"})",
        R"({"version":"1.0.0","url":"u","signature":"s","pub_date":"2026-13-01T00:00:00Z"})",
        R"({"version":"1.0.0","url":"u","signature":"s","notes":5})",
        R"({"version":"1.0.0","platforms":[]})",
        R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"u"}}})",
    };
    for (auto body : bodies)
        EXPECT_TRUE(evaluate(body).is_error()) << body;
}

TEST(Manifest, Rfc3339DateTimes)
{
    // Accepts a small "t" or a space as separator, fractions of a second, and the leap second 60.
    for (auto good : { "2026-12-01T10:00:00Z", "2026-12-01t10:00:00.123+02:00", "2026-12-01 10:00:00-03:00", "2016-12-31T23:59:60Z" })
        EXPECT_TRUE(is_rfc3339_date_time(good)) << good;
    // Refused in turn: no time, no offset, hour 24, a one-digit offset hour, month 0.
    for (auto bad : { "2026-12-01", "2026-12-01T10:00:00", "2026-12-01T24:00:00Z", "2026-12-01T10:00:00+2:00", "2026-00-10T10:00:00Z" })
        EXPECT_FALSE(is_rfc3339_date_time(bad)) << bad;
}
