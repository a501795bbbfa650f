#pragma once

#include "util/result.h"

#include <filesystem>
#include <string>

namespace kivoro::backend {

// Delivers a rendered code e-mail (HTML body) as one message file `<time>-<address>.eml` in the mailbox folder.
Result<std::filesystem::path> deliver_code_mail(std::filesystem::path const& mailbox, std::string const& address, std::string const& subject,
    std::string const& html_body);

}
