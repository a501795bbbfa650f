#pragma once

#include "lib/error-or.h"

#include <string>
#include <vector>

namespace kivoro::updater {

struct HttpResponse {
    long status { 0 };
    std::vector<unsigned char> body;
};

// Blocking GET; the updater calls it off the window thread. Transport failures are errors, statuses are not.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual ErrorOr<HttpResponse> get(std::string const& url) = 0;
};

}
