#pragma once

#include "channel_state.h"
#include "send_allowance.h"
#include "util/result.h"

#include <nlohmann/json.hpp>
#include <string>

namespace kivoro::backend::realtime {

// Every reason a broadcast is refused, on the socket and over HTTP alike.
enum class BroadcastRefusal {
    PrivateTopicSentPublicly,
    NotAllowed,
    NoEventName,
    ForeignSender,
    TooLarge,
    TooFast,
};

struct BroadcastError {
    BroadcastRefusal refusal;
    std::string detail;

    std::string reason() const;
};

// Who sends and where to: a joined channel, or one message of the HTTP endpoint after its access check.
struct BroadcastOrigin {
    std::string sub_topic;
    PrivateChannel privacy;
    bool may_broadcast;
    Subject const& subject;
};

// Checks one broadcast and builds what its receivers get ({type, event, payload}); the allowance is spent only
// on a broadcast that passes every other check.
[[nodiscard]] Result<nlohmann::json, BroadcastError> accept_broadcast(BroadcastOrigin const&, nlohmann::json const& event,
    nlohmann::json const& payload, AllowanceOf const&);

}
