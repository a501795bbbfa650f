/*
 * Derives time-limited TURN credentials from a shared secret, with no record per user: the name
 * carries its own expiry, and the password is a keyed hash of exactly that name.
 */
#include "turn/relay_credentials.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace kivoro::backend {

std::string relay_password_for(std::string_view shared_secret, std::string_view username)
{
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int mac_length = 0;
    HMAC(EVP_sha1(), shared_secret.data(), static_cast<int>(shared_secret.size()),
        reinterpret_cast<unsigned char const*>(username.data()), username.size(), mac, &mac_length);
    // Standard base64 with padding: coturn compares the text as it computes it.
    std::string encoded(4 * ((mac_length + 2) / 3), '\0');
    // A 20-byte SHA-1 MAC gives 4 * (22 / 3) = 28 characters; the NUL that EVP_EncodeBlock appends
    // falls on the string's own terminator.
    int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), mac, static_cast<int>(mac_length));
    encoded.resize(static_cast<size_t>(length));
    return encoded;
}

RelayCredential mint_relay_credential(std::string_view shared_secret, std::chrono::system_clock::time_point expires, std::string_view label)
{
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(expires.time_since_epoch()).count();
    std::string username = std::to_string(seconds) + ":" + std::string(label);
    return { username, relay_password_for(shared_secret, username) };
}

}
