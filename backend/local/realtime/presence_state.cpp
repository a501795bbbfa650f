/*
 * Keeps one payload per owner and turns each change into a diff of joins and leaves grouped by
 * presence key. track() and untrack() first alter the entries and then let diff_for() read them
 * back, so the joins in a diff show the state after the change. There is no locking here; callers
 * must serialise access.
 */
#include "presence_state.h"

namespace kivoro::backend::realtime {

using nlohmann::json;

std::string PresenceState::next_ref()
{
    return std::to_string(++m_next_ref);
}

size_t PresenceState::count_under(std::string const& key) const
{
    size_t count = 0;
    for (auto const& [owner, entry] : m_entries)
        count += entry.key == key;
    return count;
}

// Call this after m_entries has been changed. With two entries under a key and one untracked,
// joins hold the remaining one, and leaves hold the departed one plus the ref-less entry.
json PresenceState::diff_for(std::string const& key, bool key_had_payloads, std::optional<json> departed) const
{
    json diff { { "joins", json::object() }, { "leaves", json::object() } };
    json current = json::array();
    for (auto const& [owner, entry] : m_entries)
        if (entry.key == key)
            current.push_back(entry.meta);
    if (!current.empty())
        diff["joins"][key] = json { { "metas", std::move(current) } };
    json left = json::array();
    if (departed)
        left.push_back(std::move(*departed));
    if (departed || key_had_payloads)
        left.push_back(json::object()); // the ref-less entry, see track()
    if (!left.empty())
        diff["leaves"][key] = json { { "metas", std::move(left) } };
    return diff;
}

json PresenceState::track(OwnerId owner, std::string const& key, json const& payload)
{
    json meta = payload.is_object() ? payload : json::object();
    meta["phx_ref"] = next_ref();
    std::optional<json> departed;
    std::optional<std::string> departed_key;
    if (auto it = m_entries.find(owner); it != m_entries.end()) {
        meta["phx_ref_prev"] = it->second.phx_ref;
        departed = it->second.meta;
        departed_key = it->second.key;
        m_entries.erase(it);
    }
    if (departed_key && *departed_key != key) {
        // Moving to another key: the old key loses its entry, the new one gains one.
        json diff = diff_for(*departed_key, true, departed);
        // Counted before the insert; afterwards the new entry would count itself and a fresh key
        // would wrongly get a ref-less leave.
        bool had_payloads = count_under(key) > 0;
        m_entries[owner] = Entry { key, meta["phx_ref"].get<std::string>(), meta };
        json arrival = diff_for(key, had_payloads, std::nullopt);
        // The two keys differ here, so merging overwrites nothing.
        diff["joins"].update(arrival["joins"]);
        diff["leaves"].update(arrival["leaves"]);
        return diff;
    }
    // A replaced payload counts as well, because its entry was already erased above and
    // count_under() no longer sees it.
    bool had_payloads = departed || count_under(key) > 0;
    m_entries[owner] = Entry { key, meta["phx_ref"].get<std::string>(), meta };
    return diff_for(key, had_payloads, departed);
}

std::optional<json> PresenceState::untrack(OwnerId owner)
{
    auto it = m_entries.find(owner);
    if (it == m_entries.end())
        return std::nullopt;
    std::string key = it->second.key;
    json departed = it->second.meta;
    m_entries.erase(it);
    return diff_for(key, true, std::move(departed));
}

json PresenceState::state() const
{
    json result = json::object();
    for (auto const& [owner, entry] : m_entries) {
        auto& slot = result[entry.key];
        if (slot.is_null())
            slot = json { { "metas", json::array() } };
        slot["metas"].push_back(entry.meta);
    }
    return result;
}

}
