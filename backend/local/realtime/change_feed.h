#pragma once

#include "realtime_hub.h"
#include "verdict_memo.h"
#include "util/result.h"
#include "wal2json_decoder.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <libpq-fe.h>

namespace kivoro::backend {
class PgConnection;
}

namespace kivoro::backend::realtime {

struct DistinctSubject;

enum class JudgeFailure {
    Stopping,    // the feed stops before the database could answer
    Unjudgeable, // the database cannot judge this row: nobody may see it
};

struct JudgeError {
    JudgeFailure failure;
    std::string message;
};

constexpr char const* REPLICATION_SLOT = "kivoro_realtime";

// Streams committed changes from the backend's logical replication slot
// (wal2json) and hands each published one to the subscribers allowed to see
// it. One thread: transactions are delivered whole and in commit order, and a
// transaction is confirmed to the slot only after it has been handed out, so a
// restart neither skips nor repeats one.
class ChangeFeed {
public:
    ChangeFeed(std::string conninfo, RealtimeHub&);
    ~ChangeFeed();

    void start();
    void stop();

private:
    void run();
    bool ensure_control_connection();
    bool ensure_slot();
    void save_progress();
    bool stream();
    bool handle_copy_message(PGconn*, char const* data, int length);
    bool send_status(PGconn*, bool reply_requested);
    void deliver(CommittedTransaction const&);
    void deliver_change(RowChange const&, CommittedTransaction const&, std::vector<RealtimeHub::Member> const& listeners);
    // Row-level security of the row for each subject whose verdict is not remembered; fills in `visible` and returns
    // the rows as the database renders them ({row, old_row, visible, reads}).
    [[nodiscard]] Result<nlohmann::json, JudgeError> judge(RowChange const&, CommittedTransaction const&, std::vector<DistinctSubject>&);
    // Whether the checks see the transaction; nullopt when the connection was lost.
    std::optional<bool> await_visible(CommittedTransaction const&);
    bool is_published(std::string const& schema, std::string const& table);
    void load_key_columns(TableName const&);
    std::string type_name(uint32_t oid);

    std::string m_conninfo;
    RealtimeHub& m_hub;
    std::unique_ptr<PgConnection> m_control;
    bool m_has_plugin_allowlist { false };
    std::thread m_thread;
    std::atomic<bool> m_stopping { false };

    Wal2JsonDecoder m_decoder;
    uint64_t m_pending_lsn { 0 };   // commit LSN of the transaction being received
    uint64_t m_delivered_lsn { 0 }; // last transaction handed out (and confirmed)

    std::set<std::pair<std::string, std::string>> m_published;
    std::chrono::steady_clock::time_point m_published_loaded {};
    std::map<uint32_t, std::string> m_type_names;
    VerdictMemo m_verdicts;
    uint32_t m_visible_xid { 0 }; // the last transaction known visible to the checks
};

}
