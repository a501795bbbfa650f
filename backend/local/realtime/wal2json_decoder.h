#pragma once

#include "change_subscription.h"
#include "util/result.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kivoro::backend::realtime {

struct ChangeColumn {
    std::string name;
    uint32_t type_oid { 0 };
};

// One committed row change as the decoder saw it. Values are JSON as wal2json
// renders them; json and jsonb columns are already parsed.
struct RowChange {
    ChangeKind kind { ChangeKind::Insert };
    std::string schema;
    std::string table;
    std::vector<ChangeColumn> columns;
    nlohmann::json record = nlohmann::json::object();     // new row: INSERT, UPDATE
    nlohmann::json old_record = nlohmann::json::object(); // replica identity: UPDATE, DELETE

    // The row filters and row-level security look at: the old one for DELETE.
    nlohmann::json const& visible_row() const { return kind == ChangeKind::Delete ? old_record : record; }
};

struct CommittedTransaction {
    uint32_t xid { 0 };
    std::string commit_timestamp; // ISO 8601, UTC
    std::vector<RowChange> changes;
    std::set<std::string> written_tables; // "schema.table" of every change, truncates included
};

struct DecodeError {
    std::string reason;
};

// Assembles wal2json format-version 2 messages (one per change, framed by "B"
// and "C") into whole committed transactions.
class Wal2JsonDecoder {
public:
    // The plugin options the slot must be read with.
    static std::vector<std::pair<std::string, std::string>> plugin_options();

    // A completed transaction when `message` is its commit.
    [[nodiscard]] Result<std::optional<CommittedTransaction>, DecodeError> feed(std::string_view message);

private:
    std::optional<CommittedTransaction> m_open;
};

// "2026-12-16 09:34:42.469047+00" -> "2026-12-16T09:34:42.469047Z"
[[nodiscard]] std::string iso_commit_timestamp(std::string const& postgres_timestamp);

}
