#pragma once

#include "lib/error-or.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kivoro::updater {

struct PublicKey {
    std::array<unsigned char, 8> key_id;
    std::array<unsigned char, 32> key;

    // From the Base64 text of the two-line public-key file (untrusted comment, key line).
    static ErrorOr<PublicKey> parse(std::string_view base64_file);
};

// Verifies a detached signature in the minisign format, given as the Base64 text of the signature file:
// "Ed" signs the bytes, "ED" their BLAKE2b-512 hash; the key id must match, and the global signature over
// the signature and the trusted comment must verify too. Returns the trusted comment.
ErrorOr<std::string> verify_detached_signature(PublicKey const&, std::string_view base64_signature_file, std::span<unsigned char const> content);

ErrorOr<std::string> decode_base64(std::string_view text);

}
