/*
 * Turns one postgres_changes entry of a join payload into a ChangeSubscription, and later tells
 * whether a database change belongs to it. Parsing normalises the client's strings once: an empty
 * kind or table stands for everything, and a filter becomes a column, an operator and a list of
 * texts. Afterwards covers compares a change's kind, schema and table, while matches looks only at
 * the row, and neither calls the other. Malformed input comes back as a SubscriptionError carrying
 * a readable reason.
 */
#include "change_subscription.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace kivoro::backend::realtime {

using nlohmann::json;

namespace {

// Same binding, same id on every socket: the client matches events by id, and
// equal ids let one serialised change frame serve all of them.
int64_t subscription_id(json const& config)
{
    uint64_t hash = 1469598103934665603ULL;
    // nlohmann dumps object keys in sorted order, so two clients that write the same keys in a
    // different order still get the same id. The replace handler keeps invalid UTF-8 from
    // throwing.
    for (unsigned char c : config.dump(-1, ' ', false, json::error_handler_t::replace)) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    // Keeping the low 30 bits makes the id non-negative and at most 1073741823.
    return static_cast<int64_t>(hash & 0x3fffffff);
}

// Keeps two cases apart: a missing or null field gives an empty string, while a value of another
// type gives nullopt, which the caller reports as an error.
std::optional<std::string> string_field(json const& config, char const* name)
{
    auto it = config.find(name);
    if (it == config.end() || it->is_null())
        return std::string {};
    if (!it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

// Splits at commas outside double quotes and drops the quotes themselves: a,"b,c" gives the two
// values a and b,c. The last piece is pushed even when empty, so an empty input gives one empty
// value.
std::vector<std::string> split_list(std::string const& inner)
{
    std::vector<std::string> values;
    std::string current;
    bool quoted = false;
    for (char c : inner) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            values.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    values.push_back(current);
    return values;
}

}

char const* change_kind_name(ChangeKind kind)
{
    switch (kind) {
    case ChangeKind::Insert:
        return "INSERT";
    case ChangeKind::Update:
        return "UPDATE";
    case ChangeKind::Delete:
        return "DELETE";
    }
    return "";
}

Result<ColumnFilter, SubscriptionError> parse_column_filter(std::string const& text)
{
    auto equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        return SubscriptionError { "filter must look like <column>=<operator>.<value>" };
    // Only the first dot after the equals sign separates, so price=eq.1.5 gives column price,
    // operator eq and value 1.5.
    auto dot = text.find('.', equals);
    if (dot == std::string::npos)
        return SubscriptionError { "filter must look like <column>=<operator>.<value>" };
    ColumnFilter filter;
    filter.column = text.substr(0, equals);
    std::string op = text.substr(equals + 1, dot - equals - 1);
    std::string value = text.substr(dot + 1);
    if (op == "eq" || op == "neq") {
        filter.op = op == "eq" ? ColumnFilter::Operator::Eq : ColumnFilter::Operator::Neq;
        filter.values.push_back(value);
    } else if (op == "in") {
        if (value.size() < 2 || value.front() != '(' || value.back() != ')')
            return SubscriptionError { "in filter must list its values as (<v1>,<v2>)" };
        filter.op = ColumnFilter::Operator::In;
        filter.values = split_list(value.substr(1, value.size() - 2));
        if (filter.values.size() > 100)
            return SubscriptionError { "in filter may list at most 100 values" };
    } else {
        return SubscriptionError { "filter operator '" + op + "' is not supported (eq, neq, in)" };
    }
    return filter;
}

Result<ChangeSubscription, SubscriptionError> parse_change_subscription(json const& config)
{
    if (!config.is_object())
        return SubscriptionError { "each postgres_changes entry must be an object" };
    auto event = string_field(config, "event");
    auto schema = string_field(config, "schema");
    auto table = string_field(config, "table");
    auto filter = string_field(config, "filter");
    if (!event || !schema || !table || !filter)
        return SubscriptionError { "event, schema, table and filter must be strings" };

    ChangeSubscription subscription;
    subscription.config = config;
    subscription.id = subscription_id(config);
    // Upper-casing accepts insert as well as INSERT. A missing event is an empty string here and
    // is refused by the last branch, while * leaves kind empty.
    for (auto& c : *event)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (*event == "INSERT")
        subscription.kind = ChangeKind::Insert;
    else if (*event == "UPDATE")
        subscription.kind = ChangeKind::Update;
    else if (*event == "DELETE")
        subscription.kind = ChangeKind::Delete;
    else if (*event != "*")
        return SubscriptionError { "event must be one of *, INSERT, UPDATE, DELETE" };
    if (schema->empty())
        return SubscriptionError { "schema is required" };
    subscription.schema = *schema;
    // A missing table and * both become empty, which covers reads as every table. The schema keeps
    // its * and covers tests for it there.
    subscription.table = *table == "*" ? std::string {} : *table;
    if (!filter->empty()) {
        if (subscription.table.empty())
            return SubscriptionError { "a filter needs a table" };
        subscription.filter = TRY(parse_column_filter(*filter));
    }
    return subscription;
}

bool ChangeSubscription::covers(ChangeKind change, std::string const& change_schema, std::string const& change_table) const
{
    if (kind && *kind != change)
        return false;
    if (schema != "*" && schema != change_schema)
        return false;
    return table.empty() || table == change_table;
}

std::optional<std::string> filter_text_of(json const& value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_number() || value.is_boolean())
        return value.dump();
    // Null, arrays and objects have no filter text, so matches rejects them under every operator,
    // neq included.
    return std::nullopt;
}

bool ChangeSubscription::matches(json const& record) const
{
    if (!filter)
        return true;
    auto it = record.find(filter->column);
    if (it == record.end())
        return false;
    auto text = filter_text_of(*it);
    if (!text)
        return false; // null never equals anything, as in SQL
    // The comparison is by text, not by number: a row value of 5 matches the filter value 5, but
    // 5.0 is dumped as 5.0 and does not.
    bool listed = std::find(filter->values.begin(), filter->values.end(), *text) != filter->values.end();
    return filter->op == ColumnFilter::Operator::Neq ? !listed : listed;
}

}
