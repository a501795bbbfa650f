#include "auth/auth_service.h"

namespace kivoro::backend {

HttpResponse AuthService::handle(HttpRequest const&, std::string_view)
{
    // FIXME: not served yet.
    return json_response(http::status::not_implemented, { { "message", "not implemented yet" } });
}

}
