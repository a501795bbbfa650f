#pragma once

#include "server/backend_context.h"
#include "server/http_types.h"

#include <string>
#include <string_view>

namespace kivoro::backend {

// Whose share of the handler threads a request uses: its user's; for a sign-in or code check, the account's named in
// the body (every local client is 127.0.0.1, and guesses at many accounts must not queue before a user's own sign-in);
// otherwise its client address's (the anonymous key, sign-ups).
std::string share_key(HttpRequest const&, std::string_view peer, BackendContext const&);

}
