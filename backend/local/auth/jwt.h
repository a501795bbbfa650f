#pragma once

#include "util/result.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

namespace kivoro::backend {

enum class JwtErrorKind {
    Malformed,
    BadSignature,
    Expired,
};

struct JwtError {
    JwtErrorKind kind;
    std::string message;
};

// HS256 JSON Web Tokens as the hosted service issues them.
std::string jwt_sign(nlohmann::json const& claims, std::string const& secret);

// Checks the header, the signature (constant time) and `exp`; returns the claims.
Result<nlohmann::json, JwtError> jwt_verify(std::string const& token, std::string const& secret,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

std::string base64url_encode(std::string_view bytes);
Result<std::string> base64url_decode(std::string_view text);

}
