#pragma once

#include <optional>
#include <string>

namespace kivoro::backend::rest {

// The one error body of the REST interface: {code, message, details, hint} with PostgREST's status codes.
struct ApiError {
    int status;
    std::string code;
    std::string message;
    std::optional<std::string> details;
    std::optional<std::string> hint;
};

}
