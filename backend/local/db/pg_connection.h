#pragma once

#include "util/result.h"

#include <libpq-fe.h>
#include <memory>
#include <optional>
#include <unordered_map>
#include <string>
#include <string_view>
#include <vector>

namespace kivoro::backend {

// An error reported by PostgreSQL (or by libpq, with an empty SQLSTATE).
struct DbError {
    std::string sqlstate;
    std::string message;
    std::string detail;
    std::string hint;
};

using SqlParam = std::optional<std::string>; // nullopt binds SQL NULL

class PgResult {
public:
    explicit PgResult(PGresult* result)
        : m_result(result, PQclear)
    {
    }
    int rows() const { return PQntuples(m_result.get()); }
    int columns() const { return PQnfields(m_result.get()); }
    bool is_null(int row, int column) const { return PQgetisnull(m_result.get(), row, column); }
    std::string_view get(int row, int column) const
    {
        return { PQgetvalue(m_result.get(), row, column), static_cast<size_t>(PQgetlength(m_result.get(), row, column)) };
    }
    std::optional<std::string> get_optional(int row, int column) const
    {
        if (is_null(row, column))
            return std::nullopt;
        return std::string(get(row, column));
    }
    long affected_rows() const;

private:
    std::shared_ptr<PGresult> m_result;
};

// One libpq connection used from one thread at a time.
class PgConnection {
public:
    [[nodiscard]] static Result<std::unique_ptr<PgConnection>, DbError> connect(std::string const& conninfo);
    ~PgConnection();
    PgConnection(PgConnection const&) = delete;
    PgConnection& operator=(PgConnection const&) = delete;

    // Runs one statement with every value bound as a text parameter.
    Result<PgResult, DbError> exec(std::string const& sql, std::vector<SqlParam> const& params = {});
    // The same with some values passed as raw bytes (`binary[i]`) and, optionally, binary result columns (bytea).
    Result<PgResult, DbError> exec_with_bytes(std::string const& sql, std::vector<SqlParam> const& params, std::vector<bool> const& binary,
        bool binary_result);
    struct Statement {
        std::string sql;
        std::vector<SqlParam> params;
    };
    // Sends every statement in one round trip (libpq pipeline mode); they run as one implicit transaction
    // unless they open their own. Statements with parameters are prepared once per connection and reused.
    // Returns the error of the first failing statement.
    Result<std::vector<PgResult>, DbError> exec_pipeline(std::vector<Statement> const& statements);
    // Runs a parameterless script (may hold several statements).
    Result<void, DbError> exec_script(std::string const& sql);

    bool is_healthy() const;
    bool in_transaction() const;
    PGconn* raw() { return m_conn; }

private:
    explicit PgConnection(PGconn* conn)
        : m_conn(conn)
    {
    }
    PGconn* m_conn;
    // Statements this connection has prepared, by SQL text: repeated request shapes skip parsing and planning.
    std::unordered_map<std::string, std::string> m_prepared;
};

DbError db_error_from(PGresult const* result, PGconn* conn);

}
