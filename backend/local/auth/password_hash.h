#pragma once

#include <string>

namespace kivoro::backend {

// Argon2id in libsodium's self-describing string form.
std::string hash_password(std::string const& password);
bool verify_password(std::string const& stored_hash, std::string const& password);

// Burns the same time as a real check, so unknown addresses cannot be told apart by timing.
void verify_against_dummy(std::string const& password);

// Keyed hash for short-lived secrets (codes, refresh tokens) that are stored only as hashes.
std::string keyed_hash(std::string const& key, std::string const& value);

}
