#pragma once

#include "util/result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivoro::backend::rest {

// One entry of `select=`: a column, `*`, or an embedded related table with its own list.
struct SelectItem {
    enum class Kind {
        Star,
        Column,
        Embed,
    };
    Kind kind { Kind::Column };
    std::string name;
    std::string alias;          // empty when not renamed
    std::string hint;           // `table!hint(...)`: foreign key or column naming the relationship
    std::vector<SelectItem> children;
};

enum class FilterOp {
    Eq,
    Neq,
    Lt,
    Lte,
    Gt,
    Gte,
    Like,
    Ilike,
    In,
    Is,
};

struct Filter {
    std::string column;
    FilterOp op { FilterOp::Eq };
    std::string value;                // the operand; for `like` with `*` already turned into `%`
    std::vector<std::string> values;  // the list of `in`
};

// A filter, or an `and`/`or` of conditions; any of them may be negated with `not`.
struct Condition {
    enum class Kind {
        Leaf,
        And,
        Or,
    };
    Kind kind { Kind::Leaf };
    bool negated { false };
    Filter filter;
    std::vector<Condition> children;
};

struct OrderTerm {
    std::string column;
    bool descending { false };
    std::optional<bool> nulls_first;
};

// Bounds on the work one request can ask for; far above what the pages send, far below what stalls the database.
constexpr int MAX_EMBED_DEPTH = 3;          // `a(b(c(...)))`
constexpr size_t MAX_EMBEDS = 10;           // embedded tables in one select, at every depth
constexpr size_t MAX_FILTER_TERMS = 100;    // filters in one request, inside `or`/`and` too
constexpr size_t MAX_IN_VALUES = 1000;      // values of one `in` list

struct QueryParams {
    std::optional<std::vector<SelectItem>> select;
    std::vector<Condition> conditions; // all must hold
    std::vector<OrderTerm> order;
    std::optional<long long> limit;
    std::optional<long long> offset;
    std::vector<std::string> on_conflict;
    std::vector<std::string> columns;
};

struct QueryParseError {
    std::string message;
    std::string details;
};

// Parses a raw (still percent-encoded) query string in PostgREST's syntax.
Result<QueryParams, QueryParseError> parse_query_string(std::string_view query);

// The pieces, exposed for tests.
Result<std::vector<SelectItem>, QueryParseError> parse_select(std::string_view text);
Result<Condition, QueryParseError> parse_filter(std::string_view column, std::string_view operation);
Result<Condition, QueryParseError> parse_logic(std::string_view key, std::string_view value);
Result<std::vector<OrderTerm>, QueryParseError> parse_order(std::string_view text);

}
