#pragma once

#include "realtime_hub.h"
#include "wal2json_decoder.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace kivoro::backend::realtime {

// The stages of handing one committed row change to its subscribers that need no database: match, render, send.
// Judging (row-level security, once per distinct user) sits between them, in the feed that owns the connection.

// A channel that wants the change, with the ids of its matching bindings.
struct Candidate {
    RealtimeHub::Member member;
    nlohmann::json ids;
    size_t subject_index;
};

// One distinct user among the candidates, and their verdict once known.
struct DistinctSubject {
    std::string key;
    nlohmann::json check; // {role, claims}
    std::optional<bool> visible;
};

struct MatchedChange {
    std::vector<Candidate> candidates;
    std::vector<DistinctSubject> subjects;
};

// The channels whose bindings take the change, grouped by user: the sockets of one user differ only in when their
// tokens were issued, so each user is judged once.
MatchedChange match_change(RowChange const&, std::vector<RealtimeHub::Member> const& listeners);

// The `data` of the postgres_changes push, with the rows as the judge returned them (`row`, `old_row`).
nlohmann::json render_change(RowChange const&, std::string const& commit_timestamp, nlohmann::json columns, nlohmann::json const& verdict);

// Sends to every candidate whose user may see the row; channels with equal binding ids share one frame.
void send_change(MatchedChange const&, nlohmann::json const& data);

}
