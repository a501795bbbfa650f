/*
 * Defines the plans that stand between a parsed REST request and its execution: the table or
 * function, the columns, conditions and payload, with names already checked against the schema
 * cache. Tables, foreign keys and functions are held as raw pointers obtained from that cache, so
 * a plan must not outlive it.
 */
#pragma once

#include "rest/api_error.h"
#include "rest/query_params.h"
#include "rest/schema_cache.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace kivoro::backend::rest {

// The columns and embedded rows one level of a select returns.
struct SelectPlan {
    struct Output {
        std::string column;
        std::string alias;
    };
    // Only declared here because an Embed holds a SelectPlan by value. std::vector accepts an
    // element type that is still incomplete, as long as it is completed before the vector's
    // members are used.
    struct Embed;
    TableInfo const* table { nullptr };
    std::vector<Output> columns;
    std::vector<Embed> embeds;
};

struct SelectPlan::Embed {
    std::string alias;
    ForeignKey const* foreign_key { nullptr };
    bool many_to_one { true }; // the embedded table is referenced by this one: one object or null
    SelectPlan plan;
};

enum class Action {
    Read,
    Insert,
    Update,
    Delete,
};

struct Preferences {
    enum class Return {
        Minimal,
        Representation,
        HeadersOnly,
    };
    enum class Resolution {
        None,
        MergeDuplicates,
        IgnoreDuplicates,
    };
    Return return_kind { Return::Minimal };
    Resolution resolution { Resolution::None };
    bool missing_default { false };
};

Preferences parse_preferences(std::string_view prefer_header);

struct TablePlan {
    Action action { Action::Read };
    TableInfo const* table { nullptr };
    SelectPlan select;
    std::vector<Condition> conditions;
    std::vector<OrderTerm> order;
    std::optional<long long> limit;
    std::optional<long long> offset;
    std::vector<std::string> payload_columns;   // the columns an insert or update writes
    std::vector<std::string> conflict_columns;  // upsert target
    Preferences::Resolution resolution { Preferences::Resolution::None };
    // True for reads; for writes only when the client asked for return=representation.
    bool returning { false };
    std::string payload;                        // JSON array (insert) or object (update)
};

// body may be null for Read and Delete; Insert and Update answer null with an error.
Result<TablePlan, ApiError> plan_table_request(SchemaCache const&, Action, std::string_view table_name, QueryParams const&,
    Preferences const&, nlohmann::json const* body);

struct CallPlan {
    FunctionInfo const* function { nullptr };
    // An empty optional is a JSON null from the body; an argument the body omits has no entry.
    std::vector<std::pair<FunctionArg const*, std::optional<std::string>>> args;
};

Result<CallPlan, ApiError> plan_call(SchemaCache const&, std::string_view function_name, nlohmann::json const& body);

}
