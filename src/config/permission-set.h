#pragma once

#include <string_view>

namespace kivoro::config {

enum class Permission {
    Allowed,
    UnknownWindow,
    OperationNotAllowed,
};

// One set of allowed bridge operations, applied alike to the windows labelled "main" and "overlay".
Permission check_permission(std::string_view window_label, std::string_view operation);

bool is_allowed_window(std::string_view window_label);
bool is_allowed_operation(std::string_view operation);

}
