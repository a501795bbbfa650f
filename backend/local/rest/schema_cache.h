#pragma once

#include "db/pg_connection.h"

#include <map>
#include <string>
#include <vector>

namespace kivoro::backend::rest {

struct ColumnInfo {
    std::string name;
    std::string type; // as format_type() prints it
};

struct TableInfo {
    std::string name;
    std::vector<ColumnInfo> columns;
    std::vector<std::string> primary_key;

    ColumnInfo const* column(std::string_view name) const;
};

struct ForeignKey {
    std::string name;
    std::string table;
    std::vector<std::string> columns;
    std::string foreign_table;
    std::vector<std::string> foreign_columns;
};

struct FunctionArg {
    std::string name;
    std::string type;
    bool has_default { false };
};

struct FunctionInfo {
    std::string name;
    std::vector<FunctionArg> args;
    std::string return_type;
    bool returns_set { false };
    bool returns_row { false };  // a composite or record value
    bool returns_void { false };
};

// What the `public` schema exposes: tables, their columns and keys, the foreign keys between them, functions.
class SchemaCache {
public:
    [[nodiscard]] static Result<SchemaCache, DbError> load(PgConnection&);
    // For unit tests: a cache built by hand.
    SchemaCache(std::vector<TableInfo> tables, std::vector<ForeignKey> foreign_keys, std::vector<FunctionInfo> functions);

    TableInfo const* table(std::string_view name) const;
    std::vector<ForeignKey> const& foreign_keys() const { return m_foreign_keys; }
    // The overloads of a function, by name.
    std::vector<FunctionInfo const*> functions(std::string_view name) const;

private:
    SchemaCache() = default;
    std::map<std::string, TableInfo, std::less<>> m_tables;
    std::vector<ForeignKey> m_foreign_keys;
    std::vector<FunctionInfo> m_functions;
};

}
