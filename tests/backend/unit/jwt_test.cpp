/*
 * Signs JSON Web Tokens and verifies them again with one shared secret and a fixed clock, so the
 * outcome never depends on when the tests run. One test follows a valid token through a round
 * trip. The other damages or rebuilds tokens and expects a particular error kind for each.
 */
#include "auth/jwt.h"

#include <gtest/gtest.h>
#include <sodium.h>

using namespace kivoro::backend;

namespace {
std::string const SECRET = "a-secret-of-forty-eight-bytes-for-the-unit-test!";
// Expiry times are chosen around this instant: 1'700'003'600 is an hour ahead, 1'699'999'999 is
// one second past, and 1'700'000'000 is equal to it and already counts as expired.
auto const NOW = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
}

TEST(Jwt, SignedTokensVerifyAndKeepTheirClaims)
{
    ASSERT_GE(sodium_init(), 0);
    nlohmann::json claims = { { "sub", "u1" }, { "role", "authenticated" }, { "exp", 1'700'003'600 }, { "user_metadata", { { "username", "Ana" } } } };
    auto verified = jwt_verify(jwt_sign(claims, SECRET), SECRET, NOW);
    ASSERT_FALSE(verified.is_error()) << verified.error().message;
    EXPECT_EQ(verified.value(), claims);
}

TEST(Jwt, ForgedExpiredAndMalformedTokensAreRefused)
{
    ASSERT_GE(sodium_init(), 0);
    auto good = jwt_sign({ { "sub", "u1" }, { "exp", 1'700'003'600 } }, SECRET);
    auto header = good.substr(0, good.find('.'));
    auto none_header = base64url_encode(R"({"alg":"none","typ":"JWT"})");
    // Takes the text between the first and last dots. For "hh.ppp.s" they sit at 2 and 6, giving a
    // length of 6 - 2 - 1 = 3.
    auto payload = good.substr(good.find('.') + 1, good.rfind('.') - good.find('.') - 1);
    auto flipped = good;
    flipped.back() = flipped.back() == 'A' ? 'B' : 'A';

    struct Case {
        std::string token;
        JwtErrorKind kind;
    } const cases[] = {
        { jwt_sign({ { "sub", "u1" } }, "another-secret"), JwtErrorKind::BadSignature },
        { flipped, JwtErrorKind::BadSignature },
        { jwt_sign({ { "sub", "u1" }, { "exp", 1'699'999'999 } }, SECRET), JwtErrorKind::Expired },
        { jwt_sign({ { "sub", "u1" }, { "exp", 1'700'000'000 } }, SECRET), JwtErrorKind::Expired },
        { jwt_sign({ { "exp", "tomorrow" } }, SECRET), JwtErrorKind::Malformed },
        { none_header + "." + payload + ".", JwtErrorKind::Malformed },
        { header + "." + payload, JwtErrorKind::Malformed },
        { good + ".extra", JwtErrorKind::Malformed },
        { "@@@.###.$$$", JwtErrorKind::Malformed },
        { "", JwtErrorKind::Malformed },
    };
    for (auto const& [token, kind] : cases) {
        auto verified = jwt_verify(token, SECRET, NOW);
        ASSERT_TRUE(verified.is_error()) << token;
        EXPECT_EQ(verified.error().kind, kind) << token;
    }
}
