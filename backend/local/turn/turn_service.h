#pragma once

#include "server/backend_context.h"
#include "server/service.h"

namespace kivoro::backend {

// The relay-credential endpoint: short-lived TURN credentials for the configured API key.
class TurnService final : public Service {
public:
    explicit TurnService(BackendContext const& context)
        : m_context(context)
    {
    }
    HttpResponse handle(HttpRequest const&, std::string_view path) override;

private:
    BackendContext const& m_context;
};

}
