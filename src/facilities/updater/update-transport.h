#pragma once

#include "lib/error-or.h"

#include <string>

namespace kivoro::updater {

// Whether the updater may fetch this address. HTTPS always; plain http only for a loopback address, and only in a
// build whose own endpoint is a loopback address (a local build against the local backend). A build with a real
// endpoint never fetches plain http. Signatures are checked the same way either way.
ErrorOr<void> check_update_address(std::string const& url, std::string const& endpoint);

// "127.0.0.1:54321" for "http://127.0.0.1:54321/x"; empty when the URL has no scheme or carries user information.
std::string authority_of(std::string const& url);

bool is_loopback_host(std::string const& authority);

}
