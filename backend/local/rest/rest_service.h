#pragma once

#include "server/backend_context.h"
#include "server/service.h"

namespace kivoro::backend {

class RestService final : public Service {
public:
    explicit RestService(BackendContext const& context)
        : m_context(context)
    {
    }
    HttpResponse handle(HttpRequest const&, std::string_view path) override;

private:
    BackendContext const& m_context;
};

}
