#include "storage/storage_service.h"

namespace kivoro::backend {

HttpResponse StorageService::handle(HttpRequest const&, std::string_view)
{
    // FIXME: not served yet.
    return json_response(http::status::not_implemented, { { "message", "not implemented yet" } });
}

}
