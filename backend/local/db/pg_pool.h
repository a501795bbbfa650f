#pragma once

#include "db/pg_connection.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kivoro::backend {

// Connections kept apart for QueryPriority::Background work, whose server processes run at a lower scheduling
// priority; only for a cluster on this machine that this backend started, as it renices those processes.
struct PgBackgroundTier {
    size_t size { 0 }; // 0: background work shares the normal connections
    int nice_increment { 0 };
};

// A bounded set of connections per tier; acquire() blocks while all of its tier are lent out.
class PgPool : public std::enable_shared_from_this<PgPool> {
public:
    class Lease {
    public:
        Lease(std::shared_ptr<PgPool> pool, std::unique_ptr<PgConnection> connection, bool background)
            : m_pool(std::move(pool))
            , m_connection(std::move(connection))
            , m_background(background)
        {
        }
        Lease(Lease&&) = default;
        Lease& operator=(Lease&&) = default;
        ~Lease();
        PgConnection& operator*() { return *m_connection; }
        PgConnection* operator->() { return m_connection.get(); }

    private:
        std::shared_ptr<PgPool> m_pool;
        std::unique_ptr<PgConnection> m_connection;
        bool m_background { false };
    };

    static std::shared_ptr<PgPool> create(std::string conninfo, size_t size, PgBackgroundTier background = {});
    // A connection of the tier the current thread's work belongs to.
    Result<Lease, DbError> acquire();

private:
    struct Tier {
        size_t capacity { 0 };
        size_t lent { 0 };
        std::vector<std::unique_ptr<PgConnection>> idle;
    };

    PgPool(std::string conninfo, size_t size, PgBackgroundTier background)
        : m_conninfo(std::move(conninfo))
        , m_background_nice(background.nice_increment)
    {
        m_normal.capacity = size;
        m_background.capacity = background.size;
    }
    Tier& tier(bool background) { return background ? m_background : m_normal; }
    void give_back(std::unique_ptr<PgConnection>, bool background);

    std::string m_conninfo;
    int m_background_nice { 0 };
    Tier m_normal;
    Tier m_background;
    std::mutex m_mutex;
    std::condition_variable m_returned;
};

// One request transaction: begins on creation, rolls back unless committed.
class Transaction {
public:
    static Result<Transaction, DbError> begin(PgPool&);
    // Opens the transaction, switches to the caller and runs the first statement in one round trip.
    static Result<std::pair<Transaction, PgResult>, DbError> begin_as(PgPool&, std::string const& role, std::string const& claims_json,
        PgConnection::Statement const& first);
    Transaction(Transaction&& other) noexcept
        : m_lease(std::move(other.m_lease))
        , m_open(std::exchange(other.m_open, false))
    {
    }
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();
    PgConnection& connection() { return *m_lease; }
    Result<PgResult, DbError> exec(std::string const& sql, std::vector<SqlParam> const& params = {}) { return m_lease->exec(sql, params); }
    // Switches to the caller's database role and claims for the rest of the transaction.
    Result<void, DbError> act_as(std::string const& role, std::string const& claims_json);
    Result<void, DbError> commit();

private:
    explicit Transaction(PgPool::Lease lease, bool open = true)
        : m_lease(std::move(lease))
        , m_open(open)
    {
    }
    PgPool::Lease m_lease;
    bool m_open { true };

};

// One statement as the caller in its own transaction, in one round trip; for statements with nothing to check before commit.
Result<PgResult, DbError> run_as(PgPool&, std::string const& role, std::string const& claims_json, PgConnection::Statement const& statement);

}
