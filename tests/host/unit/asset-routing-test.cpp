#include "assets/asset-router.h"
#include "assets/content-type.h"

#include <gtest/gtest.h>

namespace kivoro::assets {
AssetTable const& fixture_pages();
}

using namespace kivoro::assets;

namespace {

struct RouteCase {
    char const* request;
    char const* key;
};

TEST(AssetRouting, ResolvesRequestPathsLikeThePageRouterExpects)
{
    RouteCase const cases[] = {
        { "/", "/index.html" },
        { "", "/index.html" },
        { "/index.html", "/index.html" },
        { "/overlay/", "/overlay/index.html" },
        { "/overlay", "/overlay/index.html" },
        { "/overlay/index.html", "/overlay/index.html" },
        { "/about", "/about.html" },
        { "/about/", "/about.html" },
        { "/docs", "/docs/index.html" },
        { "/nothing/here", "/index.html" },
        { "/_app/version.json", "/_app/version.json" },
        { "/_app/immutable/entry/start.js", "/_app/immutable/entry/start.js" },
        { "/a%20b.txt", "/a b.txt" },
        { "/%6Fverlay/", "/overlay/index.html" },
        { "/overlay%2F", "/index.html" },         // the slash is decoded after the trailing-slash rule, so it stays
        { "//overlay/", "/index.html" },          // a doubled slash stays in the key and matches nothing
        { "/overlay//", "/index.html" },          // only one trailing slash is dropped
        { "/%zz", "/index.html" },                // malformed escapes stay as they are
        { "/../index.html", "/index.html" },
    };
    for (auto const& [request, key] : cases) {
        auto resolved = resolve_asset_key(fixture_pages(), request);
        ASSERT_FALSE(resolved.is_error()) << request;
        EXPECT_EQ(resolved.value(), key) << request;
    }
}

TEST(AssetRouting, ServesDecompressedBytesWithTheirType)
{
    auto served = serve_asset(fixture_pages(), "/overlay/");
    ASSERT_FALSE(served.is_error());
    std::string body(served.value().body.begin(), served.value().body.end());
    EXPECT_NE(body.find("overlay shell"), std::string::npos);
    EXPECT_EQ(served.value().content_type, "text/html");

    auto version = serve_asset(fixture_pages(), "/_app/version.json");
    ASSERT_FALSE(version.is_error());
    EXPECT_EQ(std::string(version.value().body.begin(), version.value().body.end()), R"({"version":"1785458705410"})");
}

TEST(AssetRouting, FailsOnlyWhenEvenTheMainShellIsMissing)
{
    AssetEntry const slots[] = { { "/other.html", reinterpret_cast<unsigned char const*>("x"), 1, 1 } };
    std::uint32_t const displacements[] = { 0 };
    AssetTable without_shell { slots, displacements };
    auto served = serve_asset(without_shell, "/nothing");
    ASSERT_TRUE(served.is_error());
    EXPECT_NE(served.error().message.find("asset not found"), std::string::npos);
}

TEST(AssetRouting, CorruptCompressedBytesAreAnErrorNotGarbage)
{
    unsigned char const junk[] = { 0xff, 0xff, 0xff, 0xff };
    AssetEntry const slots[] = { { "/index.html", junk, sizeof junk, 10 } };
    std::uint32_t const displacements[] = { 0 };
    AssetTable table { slots, displacements };
    EXPECT_TRUE(serve_asset(table, "/").is_error());
}

TEST(AssetTable, PerfectHashFindsEveryGeneratedKeyAndNothingElse)
{
    auto const& table = fixture_pages();
    EXPECT_EQ(table.size(), 10u);
    for (auto const& slot : table.slots()) {
        if (slot.compressed)
            EXPECT_EQ(table.find(slot.path), &slot);
    }
    EXPECT_EQ(table.find("/index.htm"), nullptr);
    EXPECT_EQ(table.find(""), nullptr);
}

TEST(ContentType, ByExtensionThenByContent)
{
    struct Case {
        char const* path;
        std::string content;
        char const* type;
    };
    Case const cases[] = {
        { "/_app/immutable/entry/start.js", "export {}", "text/javascript" },
        { "/a.MJS", "", "text/javascript" },
        { "/style.css", "", "text/css" },
        { "/index.html", "", "text/html" },
        { "/_app/version.json", "{}", "application/json" },
        { "/favicon.png", "", "image/png" },
        { "/icon.svg", "", "image/svg+xml" },
        { "/font.woff2", "", "font/woff2" },
        { "/module.wasm", "", "application/wasm" },
        { "/docs/logo", std::string("\x89PNG\r\n\x1a\n", 8) + "rest", "image/png" },
        { "/page", "  <!DOCTYPE html><html>", "text/html" },
        { "/drawing", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml" },
        { "/data", "{\"a\":1}", "application/json" },
        { "/notes", "plain words", "text/plain" },
        { "/blob", std::string("\x01\x02\x03", 3), "application/octet-stream" },
        { "/archive.unknownext", "text anyway", "text/plain" },
    };
    for (auto const& [path, content, type] : cases) {
        auto bytes = std::span(reinterpret_cast<unsigned char const*>(content.data()), content.size());
        EXPECT_EQ(content_type_for(path, bytes), type) << path;
    }
}

}
