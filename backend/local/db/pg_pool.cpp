#include "db/pg_pool.h"

#include "db/query_priority.h"

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>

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
        m_pool->give_back(std::move(m_connection), m_background);
}

std::shared_ptr<PgPool> PgPool::create(std::string conninfo, size_t size, PgBackgroundTier background)
{
    return std::shared_ptr<PgPool>(new PgPool(std::move(conninfo), size, background));
}

// The server process behind a background connection yields to the others. Raising one's own processes' nice value
// needs no privilege; a failure leaves the connection as it is.
static void lower_priority(PgConnection& connection, int increment)
{
    auto pid = static_cast<id_t>(PQbackendPID(connection.raw()));
    if (pid == 0 || increment <= 0)
        return;
    errno = 0;
    int current = getpriority(PRIO_PROCESS, pid);
    if (errno == 0)
        (void)setpriority(PRIO_PROCESS, pid, std::min(19, current + increment));
}

Result<PgPool::Lease, DbError> PgPool::acquire()
{
    bool background = current_query_priority() == QueryPriority::Background && m_background.capacity > 0;
    auto& pool = tier(background);
    std::unique_lock lock(m_mutex);
    m_returned.wait(lock, [&] { return !pool.idle.empty() || pool.lent < pool.capacity; });
    if (!pool.idle.empty()) {
        auto connection = std::move(pool.idle.back());
        pool.idle.pop_back();
        ++pool.lent;
        return Lease(shared_from_this(), std::move(connection), background);
    }
    ++pool.lent;
    lock.unlock();
    auto connected = PgConnection::connect(m_conninfo);
    if (connected.is_error()) {
        lock.lock();
        --pool.lent;
        m_returned.notify_all();
        return connected.release_error();
    }
    if (background)
        lower_priority(*connected.value(), m_background_nice);
    return Lease(shared_from_this(), connected.release_value(), background);
}

void PgPool::give_back(std::unique_ptr<PgConnection> connection, bool background)
{
    // A broken connection or one left inside a transaction is dropped rather than reused.
    bool reusable = connection->is_healthy() && !connection->in_transaction();
    std::lock_guard lock(m_mutex);
    auto& pool = tier(background);
    --pool.lent;
    if (reusable)
        pool.idle.push_back(std::move(connection));
    // Waiters of both tiers share the condition.
    m_returned.notify_all();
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
