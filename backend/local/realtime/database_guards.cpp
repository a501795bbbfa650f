/*
 * Runs the join checks that need PostgreSQL on a channel plan_join has already built. For a
 * private channel, authorize first asks the database what the subject may do and copies the send
 * rights into the channel; for every channel it then compares the requested tables with the
 * publication. A failing connection or query refuses the join as DatabaseUnavailable, so no answer
 * never counts as permission.
 */
#include "database_guards.h"

#include "db/pg_pool.h"

namespace kivoro::backend::realtime {

using nlohmann::json;

namespace {

JoinError unavailable(DbError const& error)
{
    return JoinError { JoinRefusal::DatabaseUnavailable, error.message };
}

}

Result<ChannelAccess, JoinError> DatabaseGuards::channel_access(std::string const& sub_topic, Subject const& subject)
{
    // The settings channel_access makes for the user end with the transaction.
    auto transaction = Transaction::begin(*m_pool);
    if (transaction.is_error())
        return unavailable(transaction.error());
    auto result = transaction.value().exec("SELECT realtime_local.channel_access($1, $2, $3)", { sub_topic, subject.role, subject.claims_text() });
    if (result.is_error())
        return unavailable(result.error());
    // Parsing with exceptions off gives a discarded value for bad text, which is not an object
    // either, so one test below catches both.
    json verdict = json::parse(result.value().get(0, 0), nullptr, false);
    if (!verdict.is_object())
        return JoinError { JoinRefusal::DatabaseUnavailable, "unexpected authorization answer" };
    // A key absent from the answer counts as false.
    return ChannelAccess { verdict.value("read", false), verdict.value("broadcast", false), verdict.value("presence", false) };
}

Result<void, JoinError> DatabaseGuards::check_published(ChannelState const& channel)
{
    if (channel.changes.empty())
        return {};
    auto lease = m_pool->acquire();
    if (lease.is_error())
        return unavailable(lease.error());
    auto result = lease.value()->exec("SELECT schemaname, tablename FROM pg_publication_tables WHERE pubname = 'supabase_realtime'");
    if (result.is_error())
        return unavailable(result.error());
    auto const& rows = result.value();
    // One query serves all bindings. Each needs at least one published table that fits: public
    // with an empty table passes as soon as any table of public is published, and a * schema
    // accepts every schema.
    for (auto const& subscription : channel.changes) {
        bool found = false;
        for (int row = 0; row < rows.rows() && !found; ++row) {
            bool schema_matches = subscription.schema == "*" || rows.get(row, 0) == subscription.schema;
            bool table_matches = subscription.table.empty() || rows.get(row, 1) == subscription.table;
            found = schema_matches && table_matches;
        }
        if (!found) {
            return JoinError { JoinRefusal::UnknownTable,
                subscription.schema + "." + (subscription.table.empty() ? "*" : subscription.table) + " is not published for realtime" };
        }
    }
    return {};
}

Result<void, JoinError> DatabaseGuards::authorize(ChannelState& channel)
{
    // Public channels skip this block and keep may_broadcast and may_track at their default of
    // true.
    if (channel.is_private == PrivateChannel::Yes) {
        auto granted = TRY(channel_access(channel.sub_topic(), channel.subject));
        if (!granted.read)
            return JoinError { JoinRefusal::Unauthorized, channel.sub_topic() };
        channel.may_broadcast = granted.broadcast;
        channel.may_track = granted.presence;
    }
    return check_published(channel);
}

}
