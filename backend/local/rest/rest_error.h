#pragma once

#include "db/pg_connection.h"
#include "rest/plan.h"
#include "rest/query_params.h"
#include "server/http_types.h"

#include <optional>
#include <string>

namespace kivoro::backend::rest {

// The one error body of the REST interface: {code, message, details, hint} with PostgREST's status codes.
struct ApiError {
    int status;
    std::string code;
    std::string message;
    std::optional<std::string> details;
    std::optional<std::string> hint;
};

ApiError to_api_error(QueryParseError const&);
ApiError to_api_error(PlanError const&);
// `anonymous` decides between 401 and 403 for a refused privilege, as PostgREST does.
ApiError to_api_error(DbError const&, bool anonymous);

int status_for_sqlstate(std::string const& sqlstate, bool anonymous);

HttpResponse render(ApiError const&);

}
