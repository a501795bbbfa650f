#include "change_feed.h"

#include "change_delivery.h"

#include "db/pg_connection.h"
#include "websocket_session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <poll.h>

namespace kivoro::backend::realtime {

using nlohmann::json;

namespace {

constexpr auto RECONNECT_DELAY = std::chrono::milliseconds(500);
constexpr int POLL_INTERVAL_MS = 100;
constexpr auto STATUS_INTERVAL = std::chrono::seconds(10);
constexpr auto PUBLICATION_RECHECK = std::chrono::seconds(1);
// Microseconds between the Unix epoch and PostgreSQL's (2000-01-01).
constexpr int64_t POSTGRES_EPOCH_OFFSET_US = 946684800LL * 1000000LL;

uint64_t read_u64(char const* data)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | static_cast<unsigned char>(data[i]);
    return value;
}

void write_u64(char* out, uint64_t value)
{
    for (int i = 7; i >= 0; --i) {
        out[i] = static_cast<char>(value & 0xff);
        value >>= 8;
    }
}

std::string quote_identifier(std::string const& name)
{
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"')
            quoted.push_back('"');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

std::string start_replication_command()
{
    std::string options;
    for (auto const& [name, value] : Wal2JsonDecoder::plugin_options()) {
        if (!options.empty())
            options += ", ";
        options += "\"" + name + "\" '" + value + "'";
    }
    return std::string("START_REPLICATION SLOT ") + REPLICATION_SLOT + " LOGICAL 0/0 (" + options + ")";
}

// Bumped by every schema change; its write in the stream orders the change among the rows.
constexpr char const* SCHEMA_GENERATION_TABLE = "realtime_local.schema_generation";

// The user whose community membership this change ended, if any.
std::optional<std::string> removed_member(RowChange const& change)
{
    if (change.kind != ChangeKind::Delete || change.schema != "public" || change.table != "server_members")
        return std::nullopt;
    auto profile = change.old_record.find("profile_id");
    if (profile == change.old_record.end() || !profile->is_string())
        return std::nullopt;
    return profile->get<std::string>();
}

}

ChangeFeed::ChangeFeed(std::string conninfo, RealtimeHub& hub)
    : m_conninfo(std::move(conninfo))
    , m_hub(hub)
{
}

ChangeFeed::~ChangeFeed()
{
    stop();
}

void ChangeFeed::start()
{
    m_stopping = false;
    m_thread = std::thread([this] { run(); });
}

void ChangeFeed::stop()
{
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
}

bool ChangeFeed::ensure_control_connection()
{
    if (m_control && m_control->is_healthy())
        return true;
    auto connection = PgConnection::connect(m_conninfo);
    if (connection.is_error()) {
        std::cerr << "realtime: cannot connect to the database: " << connection.error().message << "\n";
        return false;
    }
    m_control = connection.release_value();
    // Debian's PostgreSQL only lets allow-listed output plugins decode; superusers may
    // extend the list per session. Other builds have no such setting.
    auto allowlist = m_control->exec("SELECT 1 FROM pg_settings WHERE name = 'output_plugin_libraries'");
    m_has_plugin_allowlist = !allowlist.is_error() && allowlist.value().rows() == 1;
    if (m_has_plugin_allowlist && m_control->exec_script("SET output_plugin_libraries = 'wal2json'").is_error())
        return false;
    return !m_control->exec_script("SET search_path = public").is_error();
}

bool ChangeFeed::ensure_slot()
{
    auto result = m_control->exec(
        "SELECT pg_create_logical_replication_slot($1, 'wal2json') WHERE NOT EXISTS (SELECT 1 FROM pg_replication_slots WHERE slot_name = $1)",
        { std::string(REPLICATION_SLOT) });
    if (result.is_error()) {
        std::cerr << "realtime: cannot create the replication slot: " << result.error().message << "\n";
        return false;
    }
    return true;
}

void ChangeFeed::run()
{
    while (!m_stopping) {
        if (ensure_control_connection() && ensure_slot())
            stream();
        for (auto waited = std::chrono::milliseconds(0); waited < RECONNECT_DELAY && !m_stopping; waited += std::chrono::milliseconds(50))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    save_progress();
}

// The server keeps a position confirmed over the stream only in memory unless something else
// dirties the slot, so a clean restart would hand out the last transactions again. Advancing the
// slot through SQL marks it dirty, and the shutdown checkpoint writes it.
void ChangeFeed::save_progress()
{
    if (m_delivered_lsn == 0)
        return;
    char position[40];
    std::snprintf(position, sizeof position, "%X/%X", static_cast<unsigned>(m_delivered_lsn >> 32), static_cast<unsigned>(m_delivered_lsn & 0xffffffffu));
    for (int attempt = 0; attempt < 40; ++attempt) {
        if (ensure_control_connection()) {
            auto advanced = m_control->exec("SELECT pg_replication_slot_advance($1, $2::pg_lsn)", { std::string(REPLICATION_SLOT), std::string(position) });
            if (!advanced.is_error())
                return;
        }
        // The server process of the stream just closed may still hold the slot for a moment.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::cerr << "realtime: the delivered position could not be saved; the next start may repeat recent changes\n";
}

bool ChangeFeed::stream()
{
    char const* keys[] = { "dbname", "replication", m_has_plugin_allowlist ? "options" : nullptr, nullptr };
    char const* values[] = { m_conninfo.c_str(), "database", "-c output_plugin_libraries=wal2json", nullptr };
    std::unique_ptr<PGconn, decltype(&PQfinish)> connection(PQconnectdbParams(keys, values, 1), PQfinish);
    PGconn* conn = connection.get();
    if (PQstatus(conn) != CONNECTION_OK) {
        std::cerr << "realtime: replication connection failed: " << PQerrorMessage(conn);
        return false;
    }
    std::unique_ptr<PGresult, decltype(&PQclear)> started(PQexec(conn, start_replication_command().c_str()), PQclear);
    if (PQresultStatus(started.get()) != PGRES_COPY_BOTH) {
        // Typically the slot is still held by a backend that is shutting down.
        std::cerr << "realtime: cannot start replication: " << PQerrorMessage(conn);
        return false;
    }
    m_decoder = Wal2JsonDecoder {};
    // Whatever happened while the stream was down is not known to have been seen.
    m_verdicts.forget_all();
    auto last_status = std::chrono::steady_clock::now();

    while (!m_stopping) {
        char* buffer = nullptr;
        int length = PQgetCopyData(conn, &buffer, 1);
        if (length > 0) {
            bool ok = handle_copy_message(conn, buffer, length);
            PQfreemem(buffer);
            if (!ok)
                return false;
            continue;
        }
        if (length == -2 || length == -1) {
            std::cerr << "realtime: replication stream ended: " << PQerrorMessage(conn);
            return false;
        }
        if (std::chrono::steady_clock::now() - last_status > STATUS_INTERVAL) {
            if (!send_status(conn, false))
                return false;
            last_status = std::chrono::steady_clock::now();
        }
        pollfd descriptor { PQsocket(conn), POLLIN, 0 };
        if (poll(&descriptor, 1, POLL_INTERVAL_MS) < 0 && errno != EINTR)
            return false;
        if (!PQconsumeInput(conn))
            return false;
    }
    send_status(conn, false);
    return true;
}

bool ChangeFeed::handle_copy_message(PGconn* conn, char const* data, int length)
{
    if (data[0] == 'k' && length >= 18) {
        bool reply_requested = data[17] != 0;
        return !reply_requested || send_status(conn, false);
    }
    if (data[0] != 'w' || length < 25)
        return true;
    uint64_t lsn = read_u64(data + 1);
    auto decoded = m_decoder.feed(std::string_view(data + 25, static_cast<size_t>(length - 25)));
    if (decoded.is_error()) {
        std::cerr << "realtime: undecodable change: " << decoded.error().reason << "\n";
        return true;
    }
    auto& committed = decoded.value();
    if (!committed)
        return true;
    m_pending_lsn = lsn; // a commit message carries the end of its commit record
    if (m_pending_lsn > m_delivered_lsn) {
        deliver(*committed);
        if (m_stopping)
            return false; // possibly cut short: leave it unconfirmed
        m_delivered_lsn = m_pending_lsn;
    }
    return send_status(conn, false);
}

bool ChangeFeed::send_status(PGconn* conn, bool reply_requested)
{
    char message[34];
    message[0] = 'r';
    write_u64(message + 1, m_delivered_lsn);
    write_u64(message + 9, m_delivered_lsn);
    write_u64(message + 17, m_delivered_lsn);
    auto now_us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    write_u64(message + 25, static_cast<uint64_t>(now_us - POSTGRES_EPOCH_OFFSET_US));
    message[33] = reply_requested ? 1 : 0;
    return PQputCopyData(conn, message, sizeof message) == 1 && PQflush(conn) == 0;
}

bool ChangeFeed::is_published(std::string const& schema, std::string const& table)
{
    auto key = std::make_pair(schema, table);
    if (m_published.contains(key))
        return true;
    auto now = std::chrono::steady_clock::now();
    if (now - m_published_loaded < PUBLICATION_RECHECK || !ensure_control_connection())
        return false;
    m_published_loaded = now;
    auto result = m_control->exec("SELECT schemaname, tablename FROM pg_publication_tables WHERE pubname = 'supabase_realtime'");
    if (result.is_error())
        return false;
    m_published.clear();
    for (int row = 0; row < result.value().rows(); ++row)
        m_published.emplace(std::string(result.value().get(row, 0)), std::string(result.value().get(row, 1)));
    return m_published.contains(key);
}

std::string ChangeFeed::type_name(uint32_t oid)
{
    if (auto it = m_type_names.find(oid); it != m_type_names.end())
        return it->second;
    std::string name = "unknown";
    if (oid != 0 && ensure_control_connection()) {
        auto result = m_control->exec("SELECT typname FROM pg_type WHERE oid = $1::oid", { std::to_string(oid) });
        if (!result.is_error() && result.value().rows() == 1)
            name = std::string(result.value().get(0, 0));
    }
    m_type_names[oid] = name;
    return name;
}

void ChangeFeed::load_key_columns(TableName const& relation)
{
    std::optional<std::vector<std::string>> columns;
    auto result = m_control->exec("SELECT to_jsonb(realtime_local.verdict_key_columns($1::regclass))::text", { relation });
    if (!result.is_error() && result.value().rows() == 1 && !result.value().is_null(0, 0)) {
        auto parsed = json::parse(result.value().get(0, 0), nullptr, false);
        if (parsed.is_array() && std::all_of(parsed.begin(), parsed.end(), [](json const& name) { return name.is_string(); }))
            columns = parsed.get<std::vector<std::string>>();
    }
    m_verdicts.set_key_columns(relation, std::move(columns));
}

void ChangeFeed::deliver(CommittedTransaction const& transaction)
{
    if (transaction.written_tables.contains(SCHEMA_GENERATION_TABLE))
        m_verdicts.forget_all();
    else
        m_verdicts.forget_readers_of(transaction.written_tables);

    // Read once, when the first published change needs them; every later change is still seen, since a removed
    // membership needs its channels checked again whether or not anyone listens to changes.
    std::optional<std::vector<RealtimeHub::Member>> listeners;
    for (auto const& change : transaction.changes) {
        // Channels authorized by the membership may no longer pass.
        if (auto user = removed_member(change)) {
            for (auto const& session : m_hub.sessions_of(*user))
                session->recheck_channels_of(*user);
        }
        if (!is_published(change.schema, change.table))
            continue;
        if (!listeners)
            listeners = m_hub.change_listeners();
        if (!listeners->empty())
            deliver_change(change, transaction, *listeners);
    }
}

std::optional<bool> ChangeFeed::await_visible(CommittedTransaction const& transaction)
{
    if (transaction.xid == 0 || transaction.xid == m_visible_xid)
        return true;
    auto result = m_control->exec("SELECT realtime_local.await_visible($1)", { std::to_string(transaction.xid) });
    if (result.is_error()) {
        if (!m_control->is_healthy())
            return std::nullopt;
        std::cerr << "realtime: cannot wait for a transaction to be visible: " << result.error().message << "\n";
        return false;
    }
    if (result.value().get(0, 0) != "t")
        return false;
    m_visible_xid = transaction.xid;
    return true;
}

void ChangeFeed::deliver_change(RowChange const& change, CommittedTransaction const& transaction, std::vector<RealtimeHub::Member> const& listeners)
{
    auto matched = match_change(change, listeners);
    if (matched.candidates.empty())
        return;
    auto verdict = judge(change, transaction, matched.subjects);
    if (verdict.is_error()) {
        if (verdict.error().failure == JudgeFailure::Unjudgeable)
            std::cerr << "realtime: a change of " << change.schema << "." << change.table << " went to nobody: " << verdict.error().message << "\n";
        return;
    }
    json columns = json::array();
    for (auto const& column : change.columns)
        columns.push_back(json { { "name", column.name }, { "type", type_name(column.type_oid) } });
    send_change(matched, render_change(change, transaction.commit_timestamp, std::move(columns), verdict.value()));
}

Result<json, JudgeError> ChangeFeed::judge(RowChange const& change, CommittedTransaction const& transaction, std::vector<DistinctSubject>& subjects)
{
    // Verdicts already paid for on rows that agree on every column the policies read.
    TableName relation = change.schema + "." + change.table;
    // The policies are read as of this transaction too: it may be the one that changed them.
    if (!m_verdicts.knows_key_columns(relation) && ensure_control_connection() && await_visible(transaction) == true)
        load_key_columns(relation);
    auto row_key = m_verdicts.row_key(relation, change.visible_row());
    json unknown = json::array();
    std::vector<size_t> unknown_subjects;
    for (size_t i = 0; i < subjects.size(); ++i) {
        if (row_key)
            subjects[i].visible = m_verdicts.find(relation, *row_key, subjects[i].key);
        if (!subjects[i].visible) {
            unknown.push_back(subjects[i].check);
            unknown_subjects.push_back(i);
        }
    }

    // One query per change decides for every distinct subscriber not yet known at once. While the database is
    // unreachable the feed waits rather than skip the change: nothing is confirmed to the slot until it is handed out.
    bool confirmed = true;
    for (;;) {
        if (m_stopping)
            return JudgeError { JudgeFailure::Stopping, {} };
        if (!ensure_control_connection()) {
            std::this_thread::sleep_for(RECONNECT_DELAY);
            continue;
        }
        // Judged by a state that includes the change's own transaction; otherwise not remembered.
        if (!unknown.empty()) {
            auto visible = await_visible(transaction);
            if (!visible) {
                m_control.reset();
                continue;
            }
            confirmed = *visible;
        }
        bool has_old = change.kind == ChangeKind::Update;
        auto result = m_control->exec("SELECT realtime_local.row_visibility($1::regclass, $2::jsonb, $3::jsonb, $4::jsonb)",
            { quote_identifier(change.schema) + "." + quote_identifier(change.table),
                to_wire(change.visible_row()),
                has_old ? SqlParam(to_wire(change.old_record)) : SqlParam(),
                to_wire(unknown) });
        if (result.is_error()) {
            auto const& error = result.error();
            bool connection_lost = !m_control->is_healthy() || error.sqlstate.empty() || error.sqlstate.starts_with("08") || error.sqlstate.starts_with("57");
            m_control.reset();
            if (connection_lost)
                continue;
            // This row cannot be judged (its table changed shape, say): nobody may see it.
            return JudgeError { JudgeFailure::Unjudgeable, error.message };
        }
        json verdict = json::parse(result.value().get(0, 0), nullptr, false);
        if (!verdict.is_object())
            return JudgeError { JudgeFailure::Unjudgeable, "unexpected visibility answer" };

        auto const& visible = verdict["visible"];
        std::vector<std::pair<std::string, bool>> learned;
        for (size_t i = 0; i < unknown_subjects.size(); ++i) {
            bool seen = i < visible.size() && visible[i] == true;
            subjects[unknown_subjects[i]].visible = seen;
            learned.emplace_back(subjects[unknown_subjects[i]].key, seen);
        }
        auto const& reads = verdict["reads"];
        if (confirmed && row_key && reads.is_array() && !learned.empty())
            m_verdicts.remember(relation, *row_key, learned, reads.get<std::vector<TableName>>());
        return verdict;
    }
}

}
