#include "db/pg_connection.h"

#include <algorithm>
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

static constexpr size_t PREPARED_STATEMENTS_MAX = 512;

Result<std::vector<PgResult>, DbError> PgConnection::exec_pipeline(std::vector<Statement> const& statements)
{
    for (auto const& statement : statements)
        for (auto const& param : statement.params)
            if (param && param->find('\0') != std::string::npos)
                return DbError { "22021", "invalid byte sequence for encoding \"UTF8\": 0x00", {}, {} };
    if (m_prepared.size() + statements.size() > PREPARED_STATEMENTS_MAX) {
        TRY(exec_script("DEALLOCATE ALL"));
        m_prepared.clear();
    }
    if (PQenterPipelineMode(m_conn) != 1)
        return DbError { "", PQerrorMessage(m_conn), {}, {} };

    // What each result in the answer stream belongs to: a preparation, or the statement with this index.
    std::vector<std::optional<size_t>> expected;
    std::vector<std::pair<std::string, std::string>> newly_prepared; // SQL text and statement name
    bool sent = true;
    for (size_t i = 0; sent && i < statements.size(); ++i) {
        auto const& statement = statements[i];
        std::vector<char const*> values;
        for (auto const& param : statement.params)
            values.push_back(param ? param->c_str() : nullptr);
        if (statement.params.empty()) {
            sent = PQsendQueryParams(m_conn, statement.sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
        } else {
            auto known = m_prepared.find(statement.sql);
            auto batch = std::find_if(newly_prepared.begin(), newly_prepared.end(), [&](auto const& entry) { return entry.first == statement.sql; });
            std::string name;
            if (known != m_prepared.end()) {
                name = known->second;
            } else if (batch != newly_prepared.end()) {
                name = batch->second;
            } else {
                name = "kivoro_" + std::to_string(m_prepared.size() + newly_prepared.size());
                sent = PQsendPrepare(m_conn, name.c_str(), statement.sql.c_str(), static_cast<int>(values.size()), nullptr) == 1;
                expected.push_back(std::nullopt);
                newly_prepared.emplace_back(statement.sql, name);
            }
            sent = sent && PQsendQueryPrepared(m_conn, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0) == 1;
        }
        expected.push_back(i);
    }
    sent = sent && PQpipelineSync(m_conn) == 1;

    std::vector<PgResult> results;
    std::optional<DbError> failure;
    if (!sent)
        failure = DbError { "", PQerrorMessage(m_conn), {}, {} };
    bool prepared_all = true;
    // Every command ends with a NULL result; the sync brings PGRES_PIPELINE_SYNC.
    for (size_t i = 0; sent && i < expected.size(); ++i) {
        PGresult* raw = PQgetResult(m_conn);
        if (!raw) {
            failure = DbError { "", PQerrorMessage(m_conn), {}, {} };
            break;
        }
        PgResult result(raw);
        auto status = PQresultStatus(raw);
        bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        if (!expected[i] && !ok)
            prepared_all = false;
        if (!ok && status != PGRES_PIPELINE_ABORTED && !failure)
            failure = db_error_from(raw, m_conn);
        if (expected[i])
            results.push_back(std::move(result));
        while (PGresult* extra = PQgetResult(m_conn))
            PQclear(extra);
    }
    if (sent) {
        while (PGresult* raw = PQgetResult(m_conn)) {
            auto status = PQresultStatus(raw);
            PQclear(raw);
            if (status == PGRES_PIPELINE_SYNC)
                break;
        }
    }
    PQexitPipelineMode(m_conn);
    if (prepared_all && sent) {
        for (auto& [sql, name] : newly_prepared)
            m_prepared.emplace(std::move(sql), std::move(name));
    } else if (!newly_prepared.empty()) {
        // Some preparation failed or was skipped: forget them all so names never point at the wrong text.
        (void)exec_script("DEALLOCATE ALL");
        m_prepared.clear();
    }
    if (failure)
        return *failure;
    return results;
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
