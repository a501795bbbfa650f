#pragma once

#include "channel_state.h"
#include "send_allowance.h"
#include "util/result.h"

#include <nlohmann/json.hpp>
#include <string>

namespace kivoro::backend::realtime {

// A presence payload is kept and sent to every later joiner: a user id, a name and a few flags.
constexpr size_t MAX_PRESENCE_PAYLOAD_BYTES = 4 << 10;

// Every reason a presence message is refused, named in one place.
enum class PresenceRefusal {
    NotAllowed,
    UnknownEvent,
    PayloadNotObject,
    ForeignKey,
    ForeignUserId,
    TooLarge,
    TooFast,
};

struct PresenceError {
    PresenceRefusal refusal;
    std::string detail;

    std::string reason() const;
};

enum class PresenceAction {
    Track,
    Untrack,
};

struct PresenceChange {
    PresenceAction action;
    nlohmann::json payload; // what is tracked; empty for an untrack
};

// Checks one presence message of a joined channel; a track spends the sender's allowance, as a broadcast does.
[[nodiscard]] Result<PresenceChange, PresenceError> accept_presence(ChannelState const&, nlohmann::json const& message_payload, AllowanceOf const&);

}
