#pragma once

#include "server/http_types.h"

namespace kivoro::backend {

// The pages' origins: the host's own scheme and any loopback web server.
bool is_allowed_origin(std::string_view origin);

// Answers a preflight request.
HttpResponse cors_preflight(HttpRequest const&);

// Adds the CORS headers to an answer of an allowed origin.
void apply_cors(HttpRequest const&, HttpResponse&);

}
