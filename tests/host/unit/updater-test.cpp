/*
 * Takes the updater through its two steps, checking for an offer and then downloading and
 * preparing it, against canned HTTP answers. Signatures come from the real minisign program, so
 * verification is really exercised. The request log shows what was fetched, and the count of
 * folders in a per-test temporary directory shows what was written.
 */
#include "facilities/updater/updater.h"
#include "minisign-fixture.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

using namespace kivoro;
using namespace kivoro::updater;
using kivoro::test_support::MinisignFixture;

namespace {

// Answers from a table; an address without an entry behaves like a refused connection.
class FakeHttp final : public HttpClient {
public:
    ErrorOr<HttpResponse> get(std::string const& url) override
    {
        // Logged before the lookup, so failed requests count as well.
        requested.push_back(url);
        auto it = responses.find(url);
        if (it == responses.end())
            return make_error("connection refused: " + url);
        return it->second;
    }
    // Replaces any earlier answer for the address, which lets one test change the server's
    // behaviour as it goes.
    void answer(std::string const& url, long status, std::string const& body = {}) { responses[url] = { status, { body.begin(), body.end() } }; }

    std::map<std::string, HttpResponse> responses;
    std::vector<std::string> requested;
};

constexpr char endpoint[] = "https://updates.test/releases/latest.json";
constexpr char download[] = "https://updates.test/releases/kivoro-setup.zip";

class UpdaterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { minisign = new MinisignFixture; }
    static void TearDownTestSuite() { delete minisign; }

    void SetUp() override
    {
        // Installers go under TMPDIR; give each test its own so what was written can be counted.
        temp = minisign->folder / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(temp);
        setenv("TMPDIR", temp.c_str(), 1);
    }
    void TearDown() override { unsetenv("TMPDIR"); }

    // The installed version 0.2.3 is below the manifest's 0.3.0, so the manifest leads to an
    // offer.
    UpdaterSettings settings(std::string url = endpoint) { return { url, minisign->public_key_setting("release"), "0.2.3", "setup" }; }

    // The signature is pasted in without JSON escaping, so it must hold no quotes or backslashes;
    // Base64 has neither.
    std::string manifest(std::string const& signature) { return R"({"version":"0.3.0","url":")" + std::string(download) + R"(","signature":")" + signature + R"("})"; }

    // Counts the direct entries of this test's directory; the {} becomes the end iterator.
    std::size_t written_folders() { return std::distance(std::filesystem::directory_iterator(temp), {}); }

    static inline MinisignFixture* minisign;
    std::filesystem::path temp;
    FakeHttp http;
    std::string const setup_program = "#!/bin/sh\necho installed > \"$HOME/installed\"\n";
};

TEST_F(UpdaterTest, CheckAnswersByStatusAndRefusesPlainHttp)
{
    auto insecure = check_for_update(http, settings("http://updates.test/latest.json"));
    ASSERT_TRUE(insecure.is_error());
    // The address is judged before the client is used, so nothing was requested.
    EXPECT_TRUE(http.requested.empty());
    // A manifest of a real build that points the download at plain http is refused before any request.
    http.answer(endpoint, 200, R"({"version":"0.3.0","url":"http://updates.test/kivoro-setup","signature":"c2ln"})");
    auto offer = check_for_update(http, settings());
    ASSERT_FALSE(offer.is_error());
    EXPECT_TRUE(download_and_prepare(http, settings(), *offer.release_value()).is_error());
    // The one request is the manifest's; the download address was turned down without a fetch.
    EXPECT_EQ(http.requested.size(), 1u);

    // Status 204 means "no update" and is a success, while the 503 below is an error that names
    // the status.
    http.answer(endpoint, 204);
    auto none = check_for_update(http, settings());
    ASSERT_FALSE(none.is_error());
    EXPECT_FALSE(none.value().has_value());

    http.answer(endpoint, 503, "down");
    auto failed = check_for_update(http, settings());
    ASSERT_TRUE(failed.is_error());
    EXPECT_NE(failed.error().message.find("503"), std::string::npos);

    // "c2ln" is no real signature, yet the offer is made: the signature is checked only after the
    // download.
    http.answer(endpoint, 200, manifest("c2ln"));
    auto offered = check_for_update(http, settings());
    ASSERT_FALSE(offered.is_error());
    ASSERT_TRUE(offered.value().has_value());
    EXPECT_EQ((*offered.value()).version, "0.3.0");
}

TEST_F(UpdaterTest, AVerifiedDownloadIsWrittenAndAnythingElseNeverTouchesTheDisk)
{
    auto signature = MinisignFixture::base64(minisign->signature_file("release", setup_program, false));
    http.answer(endpoint, 200, manifest(signature));
    // The same offer serves every attempt below; only the server's answer or the settings change.
    auto offer = *check_for_update(http, settings()).release_value();

    // The signature covers the script without this extra line, so verification must fail before
    // anything is written.
    http.answer(download, 200, setup_program + "# tampered\n");
    auto tampered = download_and_prepare(http, settings(), offer);
    ASSERT_TRUE(tampered.is_error());
    EXPECT_EQ(written_folders(), 0u);

    http.answer(download, 404);
    auto missing = download_and_prepare(http, settings(), offer);
    ASSERT_TRUE(missing.is_error());
    EXPECT_NE(missing.error().message.find("404"), std::string::npos);

    // The download is now the signed one, so the empty key alone must cause the refusal.
    auto unkeyed = settings();
    unkeyed.public_key.clear();
    http.answer(download, 200, setup_program);
    EXPECT_TRUE(download_and_prepare(http, unkeyed, offer).is_error());
    EXPECT_EQ(written_folders(), 0u);

    // Same answer as before with the key back in place, which makes the key the only difference.
    auto prepared = download_and_prepare(http, settings(), offer);
    ASSERT_FALSE(prepared.is_error()) << prepared.error().message;
    // The address ends in .zip but the body is a bare script, and it is written unchanged: the
    // content decides, not the name.
    EXPECT_EQ(MinisignFixture::read(prepared.value()), setup_program);
    EXPECT_EQ(written_folders(), 1u);
}

}
