#pragma once

#include "rest/schema_cache.h"
#include "server/backend_context.h"
#include "server/service.h"

#include <memory>
#include <mutex>

namespace kivoro::backend {

// `/rest/v1`: the PostgREST subset, each request one transaction as the caller so row-level security decides.
class RestService final : public Service {
public:
    explicit RestService(BackendContext const& context)
        : m_context(context)
    {
    }
    HttpResponse handle(HttpRequest const&, std::string_view path) override;

private:
    Result<std::shared_ptr<rest::SchemaCache const>, DbError> schema_cache();

    BackendContext const& m_context;
    std::mutex m_cache_mutex;
    std::shared_ptr<rest::SchemaCache const> m_cache;
};

}
