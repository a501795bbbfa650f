#pragma once

#include "server/http_types.h"

#include <string_view>

namespace kivoro::backend {

// One protocol of the backend (REST, auth, storage, relay credentials) answering requests under its prefix.
class Service {
public:
    virtual ~Service() = default;
    // `path` is the decoded request path after the service's prefix.
    virtual HttpResponse handle(HttpRequest const&, std::string_view path) = 0;
    // `peer` is the client's address; services that limit per client override this.
    virtual HttpResponse handle_from(HttpRequest const& request, std::string_view path, std::string_view /* peer */) { return handle(request, path); }
};

}
