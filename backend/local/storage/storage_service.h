#pragma once

#include "server/backend_context.h"
#include "server/service.h"

namespace kivoro::backend {

class StorageService final : public Service {
public:
    explicit StorageService(BackendContext const& context)
        : m_context(context)
    {
    }
    HttpResponse handle(HttpRequest const&, std::string_view path) override;

private:
    BackendContext const& m_context;
};

}
