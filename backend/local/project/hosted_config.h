#pragma once

#include "auth/auth_service.h"
#include "util/result.h"

#include <chrono>
#include <filesystem>
#include <string_view>

namespace kivoro::backend {

// Reads the auth settings the local backend shares with the hosted project from its config.toml
// (supabase/config.toml): token and code lifetimes, resend interval, code length, password rules, the
// sign-in limit, the code e-mail. Every one must be there; the error names the first that is missing or
// out of range, and the settings this backend cannot honour (sign-up off, confirmation e-mails) are refused.
Result<AuthSettings> read_hosted_auth_settings(std::filesystem::path const& config_file);

// A duration as the platform's tool writes it: "60s", "1m30s", "1h", "500ms".
Result<std::chrono::milliseconds> parse_duration(std::string_view text);

}
