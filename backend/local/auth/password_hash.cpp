#include "auth/password_hash.h"

#include "auth/jwt.h"

#include <sodium.h>

namespace kivoro::backend {

std::string hash_password(std::string const& password)
{
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
            crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        return {};
    return out;
}

bool verify_password(std::string const& stored_hash, std::string const& password)
{
    // An account without a password (made by e-mail code) must not answer faster than a wrong password.
    if (stored_hash.empty()) {
        verify_against_dummy(password);
        return false;
    }
    return crypto_pwhash_str_verify(stored_hash.c_str(), password.data(), password.size()) == 0;
}

void verify_against_dummy(std::string const& password)
{
    static std::string const dummy = hash_password("kivoro-dummy-password");
    (void)verify_password(dummy, password);
}

std::string keyed_hash(std::string const& key, std::string const& value)
{
    unsigned char digest[32];
    unsigned char derived_key[crypto_generichash_KEYBYTES];
    crypto_generichash(derived_key, sizeof derived_key, reinterpret_cast<unsigned char const*>(key.data()), key.size(), nullptr, 0);
    crypto_generichash(digest, sizeof digest, reinterpret_cast<unsigned char const*>(value.data()), value.size(), derived_key, sizeof derived_key);
    return base64url_encode(std::string_view(reinterpret_cast<char*>(digest), sizeof digest));
}

}
