#pragma once

#include "db/pg_connection.h"
#include "rest/api_error.h"
#include "rest/plan.h"
#include "rest/query_params.h"
#include "server/http_types.h"

#include <optional>
#include <string>

namespace kivoro::backend::rest {

ApiError to_api_error(QueryParseError const&);
// `anonymous` decides between 401 and 403 for a refused privilege, as PostgREST does.
ApiError to_api_error(DbError const&, bool anonymous);

int status_for_sqlstate(std::string const& sqlstate, bool anonymous);

HttpResponse render(ApiError const&);

}

template<>
struct kivoro::ErrorConversion<kivoro::backend::rest::ApiError, kivoro::backend::rest::QueryParseError> {
    static kivoro::backend::rest::ApiError convert(kivoro::backend::rest::QueryParseError const& error) { return kivoro::backend::rest::to_api_error(error); }
};
