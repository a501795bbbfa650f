/*
 * Checks a download against a public key, using libsodium for Base64, hashing and Ed25519. Key and
 * signature files arrive as Base64 text whose decoded lines hold further Base64, so both are
 * decoded twice. Verification first covers the content and then the trusted comment, and the
 * comment is returned only after both have passed. Decoding goes through one function, which also
 * makes sure that libsodium is initialised before the later calls need it.
 */
#include "facilities/updater/signature.h"

#include <algorithm>
#include <cstring>
#include <sodium.h>
#include <vector>

namespace kivoro::updater {

namespace {

// Two algorithm bytes, eight of key id and the 32-byte key: 42 in total.
constexpr std::size_t key_line_bytes = 2 + 8 + 32;
// The same ten-byte header followed by the 64-byte signature: 74 in total.
constexpr std::size_t signature_line_bytes = 2 + 8 + 64;
constexpr std::string_view trusted_comment_prefix = "trusted comment: ";

std::vector<std::string_view> lines_of(std::string_view text)
{
    // The lines are views into the given text, which must outlive them. A final newline adds no
    // empty line, but blank lines in between are kept and hold their position.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool ensure_sodium()
{
    // The static initialiser runs once, even with several threads, and its outcome is kept.
    // sodium_init returns 1 when the library was already set up, so success is anything not
    // negative.
    static bool ready = sodium_init() >= 0;
    return ready;
}

}

ErrorOr<std::string> decode_base64(std::string_view text)
{
    if (!ensure_sodium())
        return make_error("the cryptography library could not start");
    // Decoded bytes never outnumber the Base64 characters, so the input length is a sufficient
    // buffer; the real length is applied at the end.
    std::string output(text.size(), '\0');
    std::size_t length = 0;
    char const* end = nullptr;
    // Line breaks and blanks are skipped. The end pointer must reach the end of the input, or text
    // after the Base64 would be ignored silently.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(output.data()), output.size(), text.data(), text.size(),
            " \r\n\t", &length, &end, sodium_base64_VARIANT_ORIGINAL)
            != 0
        || end != text.data() + text.size())
        return make_error("not valid Base64");
    output.resize(length);
    return output;
}

ErrorOr<PublicKey> PublicKey::parse(std::string_view base64_file)
{
    if (base64_file.empty())
        return make_error("no updater public key is configured");
    auto file = decode_base64(base64_file);
    if (file.is_error())
        return make_error("the updater public key is not valid Base64");
    auto lines = lines_of(file.value());
    if (lines.size() < 2 || !lines[0].starts_with("untrusted comment:"))
        return make_error("the updater public key is not a public-key file");
    auto key_line = decode_base64(lines[1]);
    // The exact length must hold before the fixed-offset copies below: the key id sits at bytes 2
    // to 9, the key at 10 to 41.
    if (key_line.is_error() || key_line.value().size() != key_line_bytes || key_line.value().substr(0, 2) != "Ed")
        return make_error("the updater public key is not an Ed25519 key");
    PublicKey key;
    auto const& bytes = key_line.value();
    std::copy_n(bytes.begin() + 2, 8, key.key_id.begin());
    std::copy_n(bytes.begin() + 10, 32, key.key.begin());
    return key;
}

ErrorOr<std::string> verify_detached_signature(PublicKey const& key, std::string_view base64_signature_file, std::span<unsigned char const> content)
{
    auto file = decode_base64(base64_signature_file);
    if (file.is_error())
        return make_error("the update signature is not valid Base64");
    auto lines = lines_of(file.value());
    // The four lines are the untrusted comment, the signature line, the trusted comment and the
    // global signature.
    if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with(trusted_comment_prefix))
        return make_error("the update signature is incomplete");
    auto signature_line = decode_base64(lines[1]);
    if (signature_line.is_error() || signature_line.value().size() != signature_line_bytes)
        return make_error("the update signature line is malformed");
    auto const& signature = signature_line.value();
    auto algorithm = signature.substr(0, 2);
    if (algorithm != "Ed" && algorithm != "ED")
        return make_error("the update signature uses an unknown algorithm");
    // Comparing key ids gives a clearer message for a wrong key; the proof is the signature check
    // that follows.
    if (std::memcmp(key.key_id.data(), signature.data() + 2, key.key_id.size()) != 0)
        return make_error("the update was signed with another key");

    auto const* signature_bytes = reinterpret_cast<unsigned char const*>(signature.data() + 10);
    int verified;
    // Letter case alone tells the modes apart. In "ED" mode the 64-byte hash is the signed
    // message, so it must be computed exactly as the signer did, without a key and at full length.
    if (algorithm == "ED") {
        std::array<unsigned char, crypto_generichash_BYTES_MAX> hash;
        crypto_generichash(hash.data(), hash.size(), content.data(), content.size(), nullptr, 0);
        verified = crypto_sign_verify_detached(signature_bytes, hash.data(), hash.size(), key.key.data());
    } else {
        verified = crypto_sign_verify_detached(signature_bytes, content.data(), content.size(), key.key.data());
    }
    if (verified != 0)
        return make_error("the update signature does not verify");

    // The prefix is not part of the signed text, so it is cut off before verification.
    auto trusted_comment = lines[2].substr(trusted_comment_prefix.size());
    auto global_signature = decode_base64(lines[3]);
    if (global_signature.is_error() || global_signature.value().size() != crypto_sign_BYTES)
        return make_error("the update signature's global signature is malformed");
    // The global signature covers the 64 raw signature bytes followed directly by the comment.
    // This ties the comment to this signature, so one taken from another release does not verify.
    std::string signed_comment(signature.substr(10, 64));
    signed_comment.append(trusted_comment);
    if (crypto_sign_verify_detached(reinterpret_cast<unsigned char const*>(global_signature.value().data()),
            reinterpret_cast<unsigned char const*>(signed_comment.data()), signed_comment.size(), key.key.data())
        != 0)
        return make_error("the update signature's trusted comment does not verify");
    return std::string(trusted_comment);
}

}
