#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kivoro::backend {

// Why an object name is refused, or nullopt when it stays inside its bucket: no empty, "." or ".." segment,
// no leading "/", no control character (NUL included), at most 1024 bytes.
std::optional<std::string> object_name_problem(std::string_view name);

// Bucket ids are plain words.
bool is_valid_bucket_id(std::string_view id);

}
