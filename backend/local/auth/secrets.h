#pragma once

#include "util/result.h"

#include <filesystem>
#include <string>

namespace kivoro::backend {

// Reads a secret from a file of the data folder, creating it (mode 0600) with fresh random bytes on first start.
Result<std::string> load_or_create_secret(std::filesystem::path const& file);

// Reads the service-role key, or signs and stores one (mode 0600); it is never printed.
Result<std::string> load_or_create_service_role_key(std::filesystem::path const& file, std::string const& jwt_secret);

// Writes a whole file under a temporary name and renames it into place, so readers never see half of it.
Result<void> write_file_atomically(std::filesystem::path const& file, std::string_view content, int mode);

}
