/*
 * Signs and verifies HS256 JSON Web Tokens, with the base64url coding they need. jwt_sign joins
 * the encoded header and claims and appends their HMAC; jwt_verify takes the token apart,
 * recomputes the HMAC over the same text and reads the claims only after it matches. Both sides
 * have to use the same secret.
 */
#include "auth/jwt.h"

#include <sodium.h>

namespace kivoro::backend {

std::string base64url_encode(std::string_view bytes)
{
    // The length from libsodium includes a terminating NUL: 32 bytes need 43 characters plus one.
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size(),
        sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.resize(out.size() - 1); // the terminating NUL
    return out;
}

Result<std::string> base64url_decode(std::string_view text)
{
    // Four characters decode to three bytes, so a buffer as long as the text is large enough.
    std::string out(text.size(), '\0');
    size_t length = 0;
    // With no ignore list and no end pointer, libsodium rejects text it cannot decode to the end,
    // including trailing "=" padding.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr, &length,
            nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING)
        != 0)
        return Error { "invalid base64url" };
    out.resize(length);
    return out;
}

static std::string hmac_sha256(std::string_view message, std::string const& secret)
{
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state state;
    // The init, update and final calls accept a key of any length, unlike the one-shot function
    // with its fixed key size.
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<unsigned char const*>(secret.data()), secret.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<unsigned char const*>(message.data()), message.size());
    crypto_auth_hmacsha256_final(&state, mac);
    return std::string(reinterpret_cast<char*>(mac), sizeof mac);
}

std::string jwt_sign(nlohmann::json const& claims, std::string const& secret)
{
    static std::string const header = base64url_encode(R"({"alg":"HS256","typ":"JWT"})");
    // The signature covers the encoded text with its dot, not the JSON itself.
    std::string signing_input = header + "." + base64url_encode(claims.dump());
    return signing_input + "." + base64url_encode(hmac_sha256(signing_input, secret));
}

Result<nlohmann::json, JwtError> jwt_verify(std::string const& token, std::string const& secret, std::chrono::system_clock::time_point now)
{
    auto malformed = [](char const* why) { return JwtError { JwtErrorKind::Malformed, why }; };
    auto first_dot = token.find('.');
    auto second_dot = first_dot == std::string::npos ? std::string::npos : token.find('.', first_dot + 1);
    // Exactly two dots are required, so a token has three parts.
    if (second_dot == std::string::npos || token.find('.', second_dot + 1) != std::string::npos)
        return malformed("invalid JWT: unable to parse or verify signature, token is malformed");

    auto header_text = base64url_decode(std::string_view(token).substr(0, first_dot));
    auto payload_text = base64url_decode(std::string_view(token).substr(first_dot + 1, second_dot - first_dot - 1));
    auto signature = base64url_decode(std::string_view(token).substr(second_dot + 1));
    if (header_text.is_error() || payload_text.is_error() || signature.is_error())
        return malformed("invalid JWT: unable to parse or verify signature, token is malformed");

    auto header = nlohmann::json::parse(header_text.value(), nullptr, false);
    // The algorithm is fixed here, so a token cannot choose "none" or another one through its
    // header.
    if (!header.is_object() || header.value("alg", "") != "HS256")
        return malformed("invalid JWT: unable to parse or verify signature, signing method is not HS256");

    // Computed over the token's own characters; encoding the parsed JSON again could change key
    // order or spacing and break the match.
    auto expected = hmac_sha256(std::string_view(token).substr(0, second_dot), secret);
    if (signature.value().size() != expected.size()
        || sodium_memcmp(signature.value().data(), expected.data(), expected.size()) != 0)
        return JwtError { JwtErrorKind::BadSignature, "invalid JWT: unable to parse or verify signature, signature is invalid" };

    auto claims = nlohmann::json::parse(payload_text.value(), nullptr, false);
    if (!claims.is_object())
        return malformed("invalid JWT: unable to parse or verify signature, claims are not an object");
    // Checked only when present. A token is expired from the second exp names: exp 1000 passes at
    // 999 and fails at 1000.
    if (auto exp = claims.find("exp"); exp != claims.end()) {
        if (!exp->is_number())
            return malformed("invalid JWT: unable to parse or verify signature, exp is not a number");
        auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
        if (exp->get<double>() <= static_cast<double>(seconds))
            return JwtError { JwtErrorKind::Expired, "invalid JWT: unable to parse or verify signature, token has expired" };
    }
    return claims;
}

}
