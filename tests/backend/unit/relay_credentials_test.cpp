#include "turn/relay_credentials.h"

#include <gtest/gtest.h>

using namespace kivoro::backend;

TEST(RelayCredentials, PasswordIsBase64OfHmacSha1AsCoturnComputesIt)
{
    // RFC 2202-style vector: HMAC-SHA1("key", "The quick brown fox jumps over the lazy dog").
    EXPECT_EQ(relay_password_for("key", "The quick brown fox jumps over the lazy dog"), "3nybhbi3iqa8ino29wqQcBydtNk=");
}

TEST(RelayCredentials, UserNameCarriesTheExpiryInUnixSeconds)
{
    auto expires = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'086'400));
    auto minted = mint_relay_credential("secret", expires, "kivoro");
    EXPECT_EQ(minted.username, "1700086400:kivoro");
    EXPECT_EQ(minted.credential, relay_password_for("secret", "1700086400:kivoro"));
    EXPECT_NE(minted.credential, mint_relay_credential("other secret", expires, "kivoro").credential);
}
