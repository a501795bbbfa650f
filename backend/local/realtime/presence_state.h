#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace kivoro::backend::realtime {

// Who is present on one topic: presence key -> the payloads tracked under it,
// one per joined channel (two sockets of one user give two payloads).
class PresenceState {
public:
    using OwnerId = uint64_t;

    // Tracking again from the same owner replaces its payload: the diff then
    // carries the new payload as a join and the old one as a leave.
    //
    // Diffs that touch a key which already had payloads carry the key's whole
    // current list as joins, plus a leave entry without a ref. The client's
    // presence callbacks strip the refs of the entries it already holds for a
    // key, so those can no longer be matched by ref: the ref-less leave removes
    // them and the joins put the current list back, leaving the client's state
    // equal to ours.
    nlohmann::json track(OwnerId, std::string const& key, nlohmann::json const& payload);
    // Empty when the owner tracked nothing.
    std::optional<nlohmann::json> untrack(OwnerId);

    nlohmann::json state() const;
    bool empty() const { return m_entries.empty(); }
    size_t size() const { return m_entries.size(); }

private:
    struct Entry {
        std::string key;
        std::string phx_ref;
        nlohmann::json meta;
    };
    std::string next_ref();
    nlohmann::json diff_for(std::string const& key, bool key_had_payloads, std::optional<nlohmann::json> departed) const;
    size_t count_under(std::string const& key) const;

    std::map<OwnerId, Entry> m_entries;
    uint64_t m_next_ref { 0 };
};

}
