#pragma once

#include "server/backend_context.h"
#include "server/http_types.h"
#include "util/result.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace kivoro::backend {

// Who a request runs as: the database role and the claims row-level security reads.
struct Identity {
    std::string role;            // "anon", "authenticated" or "service_role"
    nlohmann::json claims;
    std::optional<std::string> user_id;
    std::optional<std::string> session_id;
};

enum class IdentityErrorKind {
    MissingApiKey,
    InvalidApiKey,
    InvalidToken,
    ExpiredToken,
};

struct IdentityError {
    IdentityErrorKind kind;
    std::string message;
};

// The bearer token of a request, or its apikey when it carries no Authorization header.
std::string bearer_token(HttpRequest const&);

// Decides the caller from the apikey and bearer token; a forged or expired token is refused before any database work.
Result<Identity, IdentityError> identify(HttpRequest const&, BackendContext const&);

// The same decision for a bare token (used by realtime for access-token refreshes).
Result<Identity, IdentityError> identify_token(std::string const& token, BackendContext const&);

}
