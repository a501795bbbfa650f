#include "db/pg_pool.h"

namespace kivoro::backend {

// Role settings are lost with the role switch, so the time limit is set in the request's own transaction too.
static constexpr char const* ACT_AS_SQL
    = "SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, true), set_config('statement_timeout', $3, true)";

// The hosted service's per-role limits: anonymous callers get less.
static std::string statement_timeout_for(std::string const& role)
{
    return role == "anon" ? "3s" : "8s";
}

PgPool::Lease::~Lease()
{
    if (m_pool && m_connection)
        m_pool->give_back(std::move(m_connection));
}

std::shared_ptr<PgPool> PgPool::create(std::string conninfo, size_t size)
{
    return std::shared_ptr<PgPool>(new PgPool(std::move(conninfo), size));
}

Result<PgPool::Lease, DbError> PgPool::acquire()
{
    std::unique_lock lock(m_mutex);
    m_returned.wait(lock, [&] { return !m_idle.empty() || m_lent < m_capacity; });
    if (!m_idle.empty()) {
        auto connection = std::move(m_idle.back());
        m_idle.pop_back();
        ++m_lent;
        return Lease(shared_from_this(), std::move(connection));
    }
    ++m_lent;
    lock.unlock();
    auto connected = PgConnection::connect(m_conninfo);
    if (connected.is_error()) {
        lock.lock();
        --m_lent;
        m_returned.notify_one();
        return connected.release_error();
    }
    return Lease(shared_from_this(), connected.release_value());
}

void PgPool::give_back(std::unique_ptr<PgConnection> connection)
{
    // A broken connection or one left inside a transaction is dropped rather than reused.
    bool reusable = connection->is_healthy() && !connection->in_transaction();
    std::lock_guard lock(m_mutex);
    --m_lent;
    if (reusable)
        m_idle.push_back(std::move(connection));
    m_returned.notify_one();
}

Result<Transaction, DbError> Transaction::begin(PgPool& pool)
{
    auto lease = TRY(pool.acquire());
    TRY(lease->exec_script("BEGIN"));
    return Transaction(std::move(lease));
}

Transaction::~Transaction()
{
    if (m_open)
        (void)m_lease->exec_script("ROLLBACK");
}

Result<void, DbError> Transaction::act_as(std::string const& role, std::string const& claims_json)
{
    TRY(m_lease->exec(ACT_AS_SQL, { role, claims_json, statement_timeout_for(role) }));
    return {};
}

Result<void, DbError> Transaction::commit()
{
    m_open = false;
    TRY(m_lease->exec_script("COMMIT"));
    return {};
}

Result<std::pair<Transaction, PgResult>, DbError> Transaction::begin_as(PgPool& pool, std::string const& role, std::string const& claims_json,
    PgConnection::Statement const& first)
{
    auto lease = TRY(pool.acquire());
    auto results = lease->exec_pipeline({ { "BEGIN", {} }, { ACT_AS_SQL, { role, claims_json, statement_timeout_for(role) } }, first });
    Transaction transaction(std::move(lease));
    if (results.is_error())
        return results.release_error();
    auto result = std::move(results.value().back());
    return std::pair<Transaction, PgResult>(std::move(transaction), std::move(result));
}

Result<PgResult, DbError> run_as(PgPool& pool, std::string const& role, std::string const& claims_json, PgConnection::Statement const& statement)
{
    auto lease = TRY(pool.acquire());
    // Statements between two syncs form one implicit transaction, so the local role and claims hold for the query.
    auto results = TRY(lease->exec_pipeline({ { ACT_AS_SQL, { role, claims_json, statement_timeout_for(role) } }, statement }));
    return std::move(results.back());
}

}
