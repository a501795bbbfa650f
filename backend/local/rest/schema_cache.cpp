#include "rest/schema_cache.h"

#include <nlohmann/json.hpp>

namespace kivoro::backend::rest {

static constexpr char const* COLUMNS_SQL = R"(
SELECT c.relname, a.attname, format_type(a.atttypid, a.atttypmod)
FROM pg_class c
JOIN pg_namespace n ON n.oid = c.relnamespace
JOIN pg_attribute a ON a.attrelid = c.oid
WHERE n.nspname = 'public' AND c.relkind IN ('r', 'v', 'm', 'p', 'f') AND a.attnum > 0 AND NOT a.attisdropped
ORDER BY c.relname, a.attnum)";

static constexpr char const* PRIMARY_KEYS_SQL = R"(
SELECT c.relname, a.attname
FROM pg_index i
JOIN pg_class c ON c.oid = i.indrelid
JOIN pg_namespace n ON n.oid = c.relnamespace
JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum = ANY (i.indkey)
WHERE i.indisprimary AND n.nspname = 'public'
ORDER BY c.relname, array_position(i.indkey::int2[], a.attnum))";

static constexpr char const* FOREIGN_KEYS_SQL = R"(
SELECT con.conname, c.relname, f.relname,
  array_to_json(ARRAY(SELECT a.attname FROM unnest(con.conkey) WITH ORDINALITY k(num, pos)
                      JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = k.num ORDER BY k.pos))::text,
  array_to_json(ARRAY(SELECT a.attname FROM unnest(con.confkey) WITH ORDINALITY k(num, pos)
                      JOIN pg_attribute a ON a.attrelid = con.confrelid AND a.attnum = k.num ORDER BY k.pos))::text
FROM pg_constraint con
JOIN pg_class c ON c.oid = con.conrelid
JOIN pg_namespace n ON n.oid = c.relnamespace
JOIN pg_class f ON f.oid = con.confrelid
JOIN pg_namespace fn ON fn.oid = f.relnamespace
WHERE con.contype = 'f' AND n.nspname = 'public' AND fn.nspname = 'public'
ORDER BY con.conname)";

static constexpr char const* FUNCTIONS_SQL = R"(
SELECT p.proname, p.proretset, t.typtype, format_type(p.prorettype, NULL),
  coalesce(array_to_json(p.proargnames), '[]')::text,
  coalesce(array_to_json(p.proargmodes::text[]), '[]')::text,
  array_to_json(ARRAY(SELECT format_type(x, NULL) FROM unnest(p.proargtypes::oid[]) WITH ORDINALITY u(x, pos) ORDER BY pos))::text,
  p.pronargdefaults
FROM pg_proc p
JOIN pg_namespace n ON n.oid = p.pronamespace
JOIN pg_type t ON t.oid = p.prorettype
WHERE n.nspname = 'public' AND p.prokind = 'f')";

ColumnInfo const* TableInfo::column(std::string_view wanted) const
{
    for (auto const& column : columns)
        if (column.name == wanted)
            return &column;
    return nullptr;
}

SchemaCache::SchemaCache(std::vector<TableInfo> tables, std::vector<ForeignKey> foreign_keys, std::vector<FunctionInfo> functions)
    : m_foreign_keys(std::move(foreign_keys))
    , m_functions(std::move(functions))
{
    for (auto& table : tables)
        m_tables.emplace(table.name, std::move(table));
}

static std::vector<std::string> string_array(std::string_view json_text)
{
    std::vector<std::string> out;
    auto parsed = nlohmann::json::parse(json_text, nullptr, false);
    if (parsed.is_array())
        for (auto const& item : parsed)
            out.push_back(item.is_string() ? item.get<std::string>() : std::string());
    return out;
}

Result<SchemaCache, DbError> SchemaCache::load(PgConnection& connection)
{
    SchemaCache cache;
    auto columns = TRY(connection.exec(COLUMNS_SQL));
    for (int row = 0; row < columns.rows(); ++row) {
        auto& table = cache.m_tables[std::string(columns.get(row, 0))];
        table.name = columns.get(row, 0);
        table.columns.push_back({ std::string(columns.get(row, 1)), std::string(columns.get(row, 2)) });
    }
    auto keys = TRY(connection.exec(PRIMARY_KEYS_SQL));
    for (int row = 0; row < keys.rows(); ++row) {
        auto it = cache.m_tables.find(keys.get(row, 0));
        if (it != cache.m_tables.end())
            it->second.primary_key.emplace_back(keys.get(row, 1));
    }
    auto foreign = TRY(connection.exec(FOREIGN_KEYS_SQL));
    for (int row = 0; row < foreign.rows(); ++row) {
        cache.m_foreign_keys.push_back({ std::string(foreign.get(row, 0)), std::string(foreign.get(row, 1)), string_array(foreign.get(row, 3)),
            std::string(foreign.get(row, 2)), string_array(foreign.get(row, 4)) });
    }
    auto functions = TRY(connection.exec(FUNCTIONS_SQL));
    for (int row = 0; row < functions.rows(); ++row) {
        FunctionInfo function;
        function.name = functions.get(row, 0);
        function.returns_set = functions.get(row, 1) == "t";
        auto kind = functions.get(row, 2);
        function.return_type = functions.get(row, 3);
        function.returns_void = function.return_type == "void";
        function.returns_row = kind == "c" || function.return_type == "record";
        auto names = string_array(functions.get(row, 4));
        auto modes = string_array(functions.get(row, 5));
        auto types = string_array(functions.get(row, 6));
        int defaults = std::stoi(std::string(functions.get(row, 7)));
        // Names cover every argument; the types only the inputs.
        std::vector<std::string> input_names;
        for (size_t i = 0; i < names.size(); ++i) {
            auto mode = i < modes.size() ? modes[i] : "i";
            if (mode == "i" || mode == "b" || mode == "v")
                input_names.push_back(names[i]);
        }
        for (size_t i = 0; i < types.size(); ++i) {
            bool has_default = static_cast<int>(i) >= static_cast<int>(types.size()) - defaults;
            function.args.push_back({ i < input_names.size() ? input_names[i] : std::string(), types[i], has_default });
        }
        cache.m_functions.push_back(std::move(function));
    }
    return cache;
}

TableInfo const* SchemaCache::table(std::string_view name) const
{
    auto it = m_tables.find(name);
    return it == m_tables.end() ? nullptr : &it->second;
}

std::vector<FunctionInfo const*> SchemaCache::functions(std::string_view name) const
{
    std::vector<FunctionInfo const*> out;
    for (auto const& function : m_functions)
        if (function.name == name)
            out.push_back(&function);
    return out;
}

}
