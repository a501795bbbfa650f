#include "db/pg_connection.h"

#include <cstdlib>

namespace kivoro::backend {

static std::string field(PGresult const* result, int code)
{
    if (!result)
        return {};
    char const* value = PQresultErrorField(result, code);
    return value ? value : "";
}

DbError db_error_from(PGresult const* result, PGconn* conn)
{
    DbError error;
    error.sqlstate = field(result, PG_DIAG_SQLSTATE);
    error.message = field(result, PG_DIAG_MESSAGE_PRIMARY);
    error.detail = field(result, PG_DIAG_MESSAGE_DETAIL);
    error.hint = field(result, PG_DIAG_MESSAGE_HINT);
    if (error.message.empty() && conn)
        error.message = PQerrorMessage(conn);
    return error;
}

long PgResult::affected_rows() const
{
    char const* text = PQcmdTuples(m_result.get());
    return text && *text ? std::strtol(text, nullptr, 10) : 0;
}

Result<std::unique_ptr<PgConnection>, DbError> PgConnection::connect(std::string const& conninfo)
{
    PGconn* conn = PQconnectdb(conninfo.c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        DbError error { "08001", PQerrorMessage(conn), {}, {} };
        PQfinish(conn);
        return error;
    }
    PQsetNoticeProcessor(conn, [](void*, char const*) { }, nullptr);
    return std::unique_ptr<PgConnection>(new PgConnection(conn));
}

PgConnection::~PgConnection()
{
    PQfinish(m_conn);
}

Result<PgResult, DbError> PgConnection::exec(std::string const& sql, std::vector<SqlParam> const& params)
{
    // libpq reads text values up to the first NUL: refuse instead of silently cutting the value short.
    for (auto const& param : params)
        if (param && param->find('\0') != std::string::npos)
            return DbError { "22021", "invalid byte sequence for encoding \"UTF8\": 0x00", {}, {} };
    std::vector<char const*> values;
    values.reserve(params.size());
    for (auto const& param : params)
        values.push_back(param ? param->c_str() : nullptr);
    PGresult* raw = PQexecParams(m_conn, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    PgResult result(raw);
    auto status = PQresultStatus(raw);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        return db_error_from(raw, m_conn);
    return result;
}

Result<PgResult, DbError> PgConnection::exec_with_bytes(std::string const& sql, std::vector<SqlParam> const& params, std::vector<bool> const& binary,
    bool binary_result)
{
    std::vector<char const*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    for (size_t i = 0; i < params.size(); ++i) {
        values.push_back(params[i] ? params[i]->data() : nullptr);
        lengths.push_back(params[i] ? static_cast<int>(params[i]->size()) : 0);
        formats.push_back(i < binary.size() && binary[i] ? 1 : 0);
    }
    PGresult* raw = PQexecParams(m_conn, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), lengths.data(), formats.data(),
        binary_result ? 1 : 0);
    PgResult result(raw);
    auto status = PQresultStatus(raw);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        return db_error_from(raw, m_conn);
    return result;
}

Result<void, DbError> PgConnection::exec_script(std::string const& sql)
{
    PGresult* raw = PQexec(m_conn, sql.c_str());
    PgResult result(raw);
    auto status = PQresultStatus(raw);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        return db_error_from(raw, m_conn);
    return {};
}

bool PgConnection::is_healthy() const
{
    return PQstatus(m_conn) == CONNECTION_OK;
}

bool PgConnection::in_transaction() const
{
    return PQtransactionStatus(m_conn) != PQTRANS_IDLE;
}

}
