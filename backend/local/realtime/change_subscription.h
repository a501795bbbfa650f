#pragma once

#include "util/result.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace kivoro::backend::realtime {

enum class ChangeKind {
    Insert,
    Update,
    Delete,
};

char const* change_kind_name(ChangeKind);

// `<column>=eq.<value>`, `<column>=neq.<value>` or `<column>=in.(<v1>,<v2>)`.
struct ColumnFilter {
    enum class Operator {
        Eq,
        Neq,
        In,
    };
    std::string column;
    Operator op { Operator::Eq };
    std::vector<std::string> values;
};

// One `postgres_changes` binding of a join; `config` is what the client sent and
// what the join reply must echo for the client to accept the binding.
struct ChangeSubscription {
    int64_t id { 0 };
    nlohmann::json config;
    std::optional<ChangeKind> kind; // empty: every event
    std::string schema;
    std::string table; // empty: every table of the schema
    std::optional<ColumnFilter> filter;

    bool covers(ChangeKind, std::string const& schema, std::string const& table) const;
    // `record` holds the row as decoded from the change (new row, or old row for DELETE).
    bool matches(nlohmann::json const& record) const;
};

struct SubscriptionError {
    std::string reason;
};

[[nodiscard]] Result<ColumnFilter, SubscriptionError> parse_column_filter(std::string const&);
[[nodiscard]] Result<ChangeSubscription, SubscriptionError> parse_change_subscription(nlohmann::json const& config);

// Renders a decoded value the way it appears in a filter: strings as they are,
// numbers and booleans in their JSON spelling.
[[nodiscard]] std::optional<std::string> filter_text_of(nlohmann::json const& value);

}
