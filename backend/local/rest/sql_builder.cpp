#include "rest/sql_builder.h"

namespace kivoro::backend::rest {

namespace {

class Builder {
public:
    std::string bind(SqlParam value)
    {
        m_params.push_back(std::move(value));
        return "$" + std::to_string(m_params.size());
    }
    std::vector<SqlParam> release_params() { return std::move(m_params); }
    std::string next_alias() { return "t" + std::to_string(m_aliases++); }

    std::string select_list(SelectPlan const& plan, std::string const& alias)
    {
        std::string out;
        auto add = [&](std::string const& piece) { out += (out.empty() ? "" : ", ") + piece; };
        for (auto const& column : plan.columns)
            add(alias + "." + quote_identifier(column.column) + " AS " + quote_identifier(column.alias));
        for (auto const& embed : plan.embeds)
            add("(" + embed_subquery(embed, alias) + ") AS " + quote_identifier(embed.alias));
        if (out.empty())
            out = "NULL::int AS \"__empty\"";
        return out;
    }

    std::string condition(Condition const& condition, std::string const& alias)
    {
        std::string sql;
        if (condition.kind == Condition::Kind::Leaf) {
            sql = leaf(condition.filter, alias);
        } else {
            auto joiner = condition.kind == Condition::Kind::And ? " AND " : " OR ";
            for (auto const& child : condition.children)
                sql += (sql.empty() ? "" : joiner) + this->condition(child, alias);
            sql = "(" + sql + ")";
        }
        return condition.negated ? "NOT (" + sql + ")" : sql;
    }

    std::string where_clause(std::vector<Condition> const& conditions, std::string const& alias)
    {
        std::string sql;
        for (auto const& each : conditions)
            sql += (sql.empty() ? " WHERE " : " AND ") + condition(each, alias);
        return sql;
    }

private:
    std::string leaf(Filter const& filter, std::string const& alias)
    {
        auto column = alias + "." + quote_identifier(filter.column);
        switch (filter.op) {
        case FilterOp::Eq:
            return column + " = " + bind(filter.value);
        case FilterOp::Neq:
            return column + " <> " + bind(filter.value);
        case FilterOp::Lt:
            return column + " < " + bind(filter.value);
        case FilterOp::Lte:
            return column + " <= " + bind(filter.value);
        case FilterOp::Gt:
            return column + " > " + bind(filter.value);
        case FilterOp::Gte:
            return column + " >= " + bind(filter.value);
        case FilterOp::Like:
            return column + "::text LIKE " + bind(filter.value);
        case FilterOp::Ilike:
            return column + "::text ILIKE " + bind(filter.value);
        case FilterOp::In:
            return column + " = ANY (" + bind(array_literal(filter.values)) + ")";
        case FilterOp::Is:
            if (filter.value == "null")
                return column + " IS NULL";
            if (filter.value == "true")
                return column + " IS TRUE";
            if (filter.value == "false")
                return column + " IS FALSE";
            return column + " IS UNKNOWN";
        }
        return "FALSE";
    }

    std::string embed_subquery(SelectPlan::Embed const& embed, std::string const& parent_alias)
    {
        auto alias = next_alias();
        auto const& key = *embed.foreign_key;
        // many-to-one: this row's key columns point at the embedded row; one-to-many: the other way round.
        auto const& own = embed.many_to_one ? key.columns : key.foreign_columns;
        auto const& theirs = embed.many_to_one ? key.foreign_columns : key.columns;
        std::string join;
        for (size_t i = 0; i < own.size() && i < theirs.size(); ++i)
            join += (join.empty() ? "" : " AND ") + alias + "." + quote_identifier(theirs[i]) + " = " + parent_alias + "." + quote_identifier(own[i]);
        auto inner = "SELECT " + select_list(embed.plan, alias) + " FROM public." + quote_identifier(embed.plan.table->name) + " " + alias
            + " WHERE " + join;
        auto row = alias + "_row";
        if (embed.many_to_one)
            return "SELECT row_to_json(" + row + ") FROM (" + inner + " LIMIT 1) " + row;
        return "SELECT coalesce(json_agg(" + row + "), '[]') FROM (" + inner + ") " + row;
    }

    std::vector<SqlParam> m_params;
    int m_aliases { 1 };
};

std::string column_list(std::vector<std::string> const& columns)
{
    std::string out;
    for (auto const& column : columns)
        out += (out.empty() ? "" : ", ") + quote_identifier(column);
    return out;
}

std::string order_clause(std::vector<OrderTerm> const& terms, std::string const& alias)
{
    std::string out;
    for (auto const& term : terms) {
        out += (out.empty() ? " ORDER BY " : ", ") + alias + "." + quote_identifier(term.column) + (term.descending ? " DESC" : " ASC");
        if (term.nulls_first)
            out += *term.nulls_first ? " NULLS FIRST" : " NULLS LAST";
    }
    return out;
}

std::string json_body_of(std::string const& source, std::string const& list)
{
    return "SELECT coalesce(json_agg(_body), '[]')::text, count(*) FROM (SELECT " + list + " FROM " + source + ") _body";
}

}

std::string quote_identifier(std::string_view name)
{
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string array_literal(std::vector<std::string> const& values)
{
    std::string out = "{";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i)
            out += ',';
        out += '"';
        for (char c : values[i]) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + "}";
}

BuiltQuery build_table_query(TablePlan const& plan)
{
    Builder builder;
    std::string const alias = "t0";
    auto table = "public." + quote_identifier(plan.table->name);
    std::string sql;

    switch (plan.action) {
    case Action::Read: {
        auto inner = "SELECT " + builder.select_list(plan.select, alias) + " FROM " + table + " " + alias
            + builder.where_clause(plan.conditions, alias) + order_clause(plan.order, alias);
        if (plan.limit)
            inner += " LIMIT " + std::to_string(*plan.limit);
        if (plan.offset)
            inner += " OFFSET " + std::to_string(*plan.offset);
        sql = "SELECT coalesce(json_agg(_body), '[]')::text, count(*) FROM (" + inner + ") _body";
        break;
    }
    case Action::Insert: {
        auto columns = column_list(plan.payload_columns);
        std::string statement;
        if (plan.payload_columns.empty())
            statement = "INSERT INTO " + table + " AS " + alias + " DEFAULT VALUES";
        else
            statement = "INSERT INTO " + table + " AS " + alias + " (" + columns + ") SELECT " + columns + " FROM json_populate_recordset(NULL::" + table
                + ", " + builder.bind(plan.payload) + "::json)";
        if (plan.resolution != Preferences::Resolution::None) {
            statement += " ON CONFLICT (" + column_list(plan.conflict_columns) + ")";
            std::string updates;
            for (auto const& column : plan.payload_columns)
                updates += (updates.empty() ? "" : ", ") + quote_identifier(column) + " = EXCLUDED." + quote_identifier(column);
            if (plan.resolution == Preferences::Resolution::IgnoreDuplicates || updates.empty())
                statement += " DO NOTHING";
            else
                statement += " DO UPDATE SET " + updates;
        }
        sql = plan.returning ? "WITH _written AS (" + statement + " RETURNING " + alias + ".*) " + json_body_of("_written " + alias, builder.select_list(plan.select, alias))
                             : statement;
        break;
    }
    case Action::Update: {
        if (plan.payload_columns.empty()) {
            // Nothing to change: answer as an update that matched nothing.
            sql = plan.returning ? "SELECT '[]'::text, 0::bigint" : "SELECT WHERE FALSE";
            break;
        }
        auto payload = builder.bind(plan.payload);
        std::string sets;
        for (auto const& column : plan.payload_columns)
            sets += (sets.empty() ? "" : ", ") + quote_identifier(column) + " = _patch." + quote_identifier(column);
        auto statement = "UPDATE " + table + " AS " + alias + " SET " + sets + " FROM json_populate_record(NULL::" + table + ", " + payload
            + "::json) AS _patch" + builder.where_clause(plan.conditions, alias);
        sql = plan.returning ? "WITH _written AS (" + statement + " RETURNING " + alias + ".*) " + json_body_of("_written " + alias, builder.select_list(plan.select, alias))
                             : statement;
        break;
    }
    case Action::Delete: {
        auto statement = "DELETE FROM " + table + " AS " + alias + builder.where_clause(plan.conditions, alias);
        sql = plan.returning ? "WITH _written AS (" + statement + " RETURNING " + alias + ".*) " + json_body_of("_written " + alias, builder.select_list(plan.select, alias))
                             : statement;
        break;
    }
    }
    return { std::move(sql), builder.release_params() };
}

BuiltQuery build_call_query(CallPlan const& plan)
{
    Builder builder;
    std::string args;
    for (auto const& [arg, value] : plan.args)
        args += (args.empty() ? "" : ", ") + quote_identifier(arg->name) + " := " + builder.bind(value) + "::" + arg->type;
    auto call = "public." + quote_identifier(plan.function->name) + "(" + args + ")";
    std::string sql;
    if (plan.function->returns_void)
        sql = "SELECT NULL::text, 1::bigint FROM " + call + " _call";
    else if (plan.function->returns_set)
        sql = "SELECT coalesce(json_agg(_call), '[]')::text, count(*) FROM " + call + " _call";
    else if (plan.function->returns_row)
        sql = "SELECT row_to_json(_call)::text, 1::bigint FROM " + call + " _call";
    else
        sql = "SELECT to_json(" + call + ")::text, 1::bigint";
    return { std::move(sql), builder.release_params() };
}

}
