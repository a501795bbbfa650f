#pragma once

#include "auth/request_identity.h"
#include "rest/api_error.h"
#include "rest/query_params.h"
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
    // One parsed request, as the call and table handlers see it.
    struct RestRequest {
        HttpRequest const& http;
        Identity const& caller;
        std::string_view name; // the table or function
        rest::QueryParams params;
        std::optional<nlohmann::json> body;
        std::shared_ptr<rest::SchemaCache const> cache;
        bool single { false }; // one object asked for
    };
    Result<HttpResponse, rest::ApiError> route(HttpRequest const&, std::string_view path);
    Result<HttpResponse, rest::ApiError> call_function(RestRequest const&);
    Result<HttpResponse, rest::ApiError> table_request(RestRequest const&);
    Result<std::shared_ptr<rest::SchemaCache const>, rest::ApiError> schema_cache();

    BackendContext const& m_context;
    std::mutex m_cache_mutex;
    std::shared_ptr<rest::SchemaCache const> m_cache;
};

}
