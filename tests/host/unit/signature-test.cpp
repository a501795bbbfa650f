/*
 * Verifies signatures made by the real minisign program, then spoils one part at a time and checks
 * that each change is refused for the expected reason. The fixture supplies keys and signature
 * files, and the line helpers cut single lines out of such a file or swap them before it is
 * encoded in Base64 for the verifier.
 */
#include "facilities/updater/signature.h"
#include "minisign-fixture.h"

#include <gtest/gtest.h>

using namespace kivoro::updater;
using kivoro::test_support::MinisignFixture;

namespace {

class SignatureTest : public ::testing::Test {
protected:
    // One fixture serves the whole suite, because making it runs an external program twice.
    static void SetUpTestSuite() { minisign = new MinisignFixture; }
    static void TearDownTestSuite() { delete minisign; }

    static std::span<unsigned char const> bytes(std::string const& text) { return { reinterpret_cast<unsigned char const*>(text.data()), text.size() }; }

    PublicKey key(char const* name = "release") { return PublicKey::parse(minisign->public_key_setting(name)).release_value(); }

    // Lines count from 0: in a signature file, 1 is the signature and 2 the trusted comment. The
    // line's newline is kept, so the other lines stay in place. The index must exist, since a
    // failed find plus 1 wraps round to the start of the file.
    static std::string replace_line(std::string file, int index, std::string const& replacement)
    {
        std::size_t start = 0;
        for (int i = 0; i < index; ++i)
            start = file.find('\n', start) + 1;
        auto end = file.find('\n', start);
        return file.replace(start, end - start, replacement);
    }

    static std::string line(std::string const& file, int index)
    {
        std::size_t start = 0;
        for (int i = 0; i < index; ++i)
            start = file.find('\n', start) + 1;
        // On a last line without a newline, find gives npos and substr simply stops at the end of
        // the text.
        return file.substr(start, file.find('\n', start) - start);
    }

    static inline MinisignFixture* minisign;
    std::string const installer = "#!/bin/sh\necho installing kivoro\n";
};

TEST_F(SignatureTest, GoodSignaturesInBothFormsVerifyAndYieldTheTrustedComment)
{
    // The same content goes through the legacy and the pre-hashed form; the verifier is not told
    // which one it gets.
    for (bool legacy : { true, false }) {
        auto file = minisign->signature_file("release", installer, legacy);
        EXPECT_EQ(line(file, 1).substr(0, 2), legacy ? "RW" : "RU"); // "Ed" and "ED" in Base64
        auto verified = verify_detached_signature(key(), MinisignFixture::base64(file), bytes(installer));
        ASSERT_FALSE(verified.is_error()) << verified.error().message;
        EXPECT_EQ(verified.value(), "timestamp:1 file:kivoro-setup");
    }
}

TEST_F(SignatureTest, EveryTamperingIsRefused)
{
    auto good = minisign->signature_file("release", installer, false);
    auto other_key = minisign->signature_file("other", installer, false);

    // The other key's public key under the release key's id: the id check passes, the signature must not.
    auto impostor = key("other");
    impostor.key_id = key().key_id;

    auto signature_bytes = decode_base64(line(good, 1)).release_value();
    auto with_wrong_id = signature_bytes;
    // The decoded line starts with two algorithm bytes and then the key id, so index 2 is the id's
    // first byte. Flipping one bit changes the id and leaves the signature itself intact.
    with_wrong_id[2] ^= 0x01;

    struct Case {
        char const* name;
        PublicKey key;
        std::string signature_base64;
        std::string content;
        char const* message_part;
    };
    // The message part shows which check stopped each case. The changed trusted comment leaves the
    // file's own signature good, so only the second signature, which covers the comment, can catch
    // it. Cutting the signature line to 40 characters leaves valid Base64 for just 30 bytes, hence
    // "malformed" and not a Base64 error. The empty case expects an empty text, which every
    // message contains, so there only the failure counts.
    Case const cases[] = {
        { "other key", key(), MinisignFixture::base64(other_key), installer, "another key" },
        { "other key under the same id", impostor, MinisignFixture::base64(good), installer, "does not verify" },
        { "tampered file", key(), MinisignFixture::base64(good), installer + "rm -rf ~\n", "does not verify" },
        { "tampered trusted comment", key(), MinisignFixture::base64(replace_line(good, 2, "trusted comment: timestamp:2 file:kivoro-setup")), installer, "trusted comment does not verify" },
        { "wrong key id", key(), MinisignFixture::base64(replace_line(good, 1, MinisignFixture::base64(with_wrong_id))), installer, "another key" },
        { "bad Base64", key(), "not*base64!", installer, "not valid Base64" },
        { "truncated file", key(), MinisignFixture::base64(good.substr(0, good.find("trusted comment"))), installer, "incomplete" },
        { "truncated signature line", key(), MinisignFixture::base64(replace_line(good, 1, line(good, 1).substr(0, 40))), installer, "malformed" },
        { "empty", key(), "", installer, "" },
    };
    for (auto const& [name, public_key, signature, content, message_part] : cases) {
        auto verified = verify_detached_signature(public_key, signature, bytes(content));
        // Stops here on an unexpected success, because the next line reads the error.
        ASSERT_TRUE(verified.is_error()) << name;
        EXPECT_NE(verified.error().message.find(message_part), std::string::npos) << name << ": " << verified.error().message;
    }
}

TEST_F(SignatureTest, PublicKeySettingMustBeTheTwoLineKeyFile)
{
    auto file = MinisignFixture::read(minisign->folder / "release.pub");
    // 152 Base64 characters stand for 112 to 114 bytes, which is the whole file with its comment
    // line, not the 56-character key line alone.
    EXPECT_EQ(minisign->public_key_setting("release").size(), 152u);
    // Refused in turn: nothing at all, text that is not Base64, the key line without its comment
    // line, and two proper lines whose key decodes to only 3 bytes.
    for (auto const& bad : { std::string(), std::string("@@@"), MinisignFixture::base64(line(file, 1)), MinisignFixture::base64("untrusted comment: x\nAAAA\n") })
        EXPECT_TRUE(PublicKey::parse(bad).is_error()) << bad;
}

}
