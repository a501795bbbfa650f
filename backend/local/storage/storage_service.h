#pragma once

#include "server/backend_context.h"
#include "server/service.h"
#include "util/result.h"

namespace kivoro::backend {

// `/storage/v1`: object uploads admitted by the policies on storage.objects, and public downloads.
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
