#pragma once

#include "server/backend_context.h"
#include "server/http_types.h"
#include "server/service.h"

#include <memory>
#include <string>
#include <vector>

namespace kivoro::backend {

class RealtimeService;

// Sends each request to the service owning its path prefix and adds CORS to every answer.
class Router {
public:
    explicit Router(std::shared_ptr<RealtimeService> realtime)
        : m_realtime(std::move(realtime))
    {
    }
    void mount(std::string prefix, std::shared_ptr<Service>);
    RealtimeService& realtime() const { return *m_realtime; }

    // `peer` is the client's address.
    HttpResponse handle(HttpRequest const&, std::string_view peer) const;
    static bool is_realtime_websocket(HttpRequest const&);

private:
    struct Mount {
        std::string prefix;
        std::shared_ptr<Service> service;
    };
    HttpResponse dispatch(HttpRequest const&, std::string_view peer) const;

    std::vector<Mount> m_mounts;
    std::shared_ptr<RealtimeService> m_realtime;
};

}
