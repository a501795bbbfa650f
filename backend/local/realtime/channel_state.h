#pragma once

#include "change_subscription.h"
#include "phoenix_frame.h"

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace kivoro::backend::realtime {

// Who a channel acts as: the database role and the claims row-level security reads.
struct Subject {
    std::string role;
    nlohmann::json claims;
    std::optional<std::chrono::system_clock::time_point> expires_at;

    std::string claims_text() const { return to_wire(claims); }
    std::optional<std::string> user_id() const
    {
        auto it = claims.find("sub");
        if (it == claims.end() || !it->is_string())
            return std::nullopt;
        return it->get<std::string>();
    }
};

enum class PrivateChannel {
    No,
    Yes,
};

// One joined topic on one socket. Immutable once registered: a token refresh
// registers a new copy, so fan-out threads may read it without locks.
struct ChannelState {
    uint64_t owner_id { 0 }; // unique per join; keys presence and hub membership
    std::string topic;       // "realtime:<name>"
    nlohmann::json join_ref;
    PrivateChannel is_private { PrivateChannel::No };
    Subject subject;
    std::vector<ChangeSubscription> changes;
    bool presence_enabled { false };
    std::string presence_key;
    bool broadcast_self { false };
    bool broadcast_ack { false };
    bool may_broadcast { true };
    bool may_track { true };

    std::string sub_topic() const { return topic.substr(topic.find(':') + 1); }
};

}
