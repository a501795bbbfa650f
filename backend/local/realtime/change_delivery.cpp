#include "change_delivery.h"

#include "outgoing_frame.h"
#include "websocket_session.h"

#include <map>

namespace kivoro::backend::realtime {

using nlohmann::json;

MatchedChange match_change(RowChange const& change, std::vector<RealtimeHub::Member> const& listeners)
{
    MatchedChange matched;
    std::map<std::string, size_t> subject_index;
    for (auto const& member : listeners) {
        json ids = json::array();
        for (auto const& subscription : member.channel->changes)
            if (subscription.covers(change.kind, change.schema, change.table) && subscription.matches(change.visible_row()))
                ids.push_back(subscription.id);
        if (ids.empty())
            continue;
        auto const& subject = member.channel->subject;
        auto sub = subject.claims.find("sub");
        std::string key = subject.role + '\n' + (sub != subject.claims.end() && sub->is_string() ? sub->get<std::string>() : subject.claims_text());
        auto [it, inserted] = subject_index.emplace(key, matched.subjects.size());
        if (inserted)
            matched.subjects.push_back(DistinctSubject { key, json { { "role", subject.role }, { "claims", subject.claims_text() } }, std::nullopt });
        matched.candidates.push_back(Candidate { member, std::move(ids), it->second });
    }
    return matched;
}

json render_change(RowChange const& change, std::string const& commit_timestamp, json columns, json const& verdict)
{
    json data {
        { "schema", change.schema },
        { "table", change.table },
        { "commit_timestamp", commit_timestamp },
        { "type", change_kind_name(change.kind) },
        { "columns", std::move(columns) },
        { "errors", nullptr },
    };
    if (change.kind == ChangeKind::Delete) {
        data["old_record"] = verdict.value("row", json());
    } else {
        data["record"] = verdict.value("row", json());
        if (change.kind == ChangeKind::Update)
            data["old_record"] = verdict.value("old_row", json());
    }
    return data;
}

void send_change(MatchedChange const& matched, json const& data)
{
    std::map<std::string, SharedPush> pushes;
    for (auto const& candidate : matched.candidates) {
        if (matched.subjects[candidate.subject_index].visible != true)
            continue;
        auto session = candidate.member.session.lock();
        if (!session)
            continue;
        std::string key = candidate.member.channel->topic + '\n' + candidate.ids.dump();
        auto it = pushes.find(key);
        if (it == pushes.end())
            it = pushes.emplace(key, SharedPush(candidate.member.channel->topic, "postgres_changes", json { { "ids", candidate.ids }, { "data", data } })).first;
        session->send(it->second.frame_for(session->protocol_version()));
    }
}

}
