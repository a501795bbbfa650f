#pragma once

#include <string>
#include <string_view>

namespace kivoro::backend {

// Decodes %XX escapes; `plus_is_space` for form-encoded query values. Fails on a bad escape.
// Dependency-free: the query-string parser and its fuzzer build it alone.
bool percent_decode(std::string_view in, std::string& out, bool plus_is_space);

}
