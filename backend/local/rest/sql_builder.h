#pragma once

#include "db/pg_connection.h"
#include "rest/plan.h"

#include <string>
#include <vector>

namespace kivoro::backend::rest {

// SQL text plus its bound values. Values never appear in the text; identifiers come from the catalog, quoted.
struct BuiltQuery {
    std::string sql;
    std::vector<SqlParam> params;
};

// The statement answers one row: the JSON body (text) and the number of rows, when the plan returns rows.
BuiltQuery build_table_query(TablePlan const&);
BuiltQuery build_call_query(CallPlan const&);

std::string quote_identifier(std::string_view);
// PostgreSQL array literal of text elements, every element quoted.
std::string array_literal(std::vector<std::string> const&);

}
