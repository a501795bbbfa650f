#include "presence_state.h"

namespace kivoro::backend::realtime {

using nlohmann::json;

namespace {

json one_meta(std::string const& key, json const& meta)
{
    return json { { key, json { { "metas", json::array({ meta }) } } } };
}

}

std::string PresenceState::next_ref()
{
    return std::to_string(++m_next_ref);
}

json PresenceState::track(OwnerId owner, std::string const& key, json const& payload)
{
    json meta = payload.is_object() ? payload : json::object();
    meta["phx_ref"] = next_ref();
    json diff { { "joins", json::object() }, { "leaves", json::object() } };

    auto it = m_entries.find(owner);
    if (it != m_entries.end()) {
        meta["phx_ref_prev"] = it->second.phx_ref;
        diff["leaves"] = one_meta(it->second.key, it->second.meta);
    }
    diff["joins"] = one_meta(key, meta);
    m_entries[owner] = Entry { key, meta["phx_ref"].get<std::string>(), meta };
    return diff;
}

std::optional<json> PresenceState::untrack(OwnerId owner)
{
    auto it = m_entries.find(owner);
    if (it == m_entries.end())
        return std::nullopt;
    json diff { { "joins", json::object() }, { "leaves", one_meta(it->second.key, it->second.meta) } };
    m_entries.erase(it);
    return diff;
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
