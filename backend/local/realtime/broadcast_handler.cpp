#include "broadcast_handler.h"

#include "channel_join.h"

#include <array>

namespace kivoro::backend::realtime {

using nlohmann::json;

std::string BroadcastError::reason() const
{
    switch (refusal) {
    case BroadcastRefusal::PrivateTopicSentPublicly:
        return "This topic is private: send with private set to true: " + detail;
    case BroadcastRefusal::NotAllowed:
        return "Unauthorized: you do not have permissions to send to this channel topic: " + detail;
    case BroadcastRefusal::NoEventName:
        return "broadcast needs an event name";
    case BroadcastRefusal::ForeignSender:
        return "The payload's " + detail + " must be your own user id on a private channel";
    case BroadcastRefusal::TooLarge:
        return "Broadcast payload larger than " + std::to_string(MAX_BROADCAST_PAYLOAD_BYTES >> 10) + " KiB";
    case BroadcastRefusal::TooFast:
        return "Too many broadcasts (at most " + std::to_string(static_cast<int>(BROADCASTS_PER_SECOND)) + " per second and "
            + std::to_string(static_cast<int>(BROADCAST_BYTES_PER_SECOND) >> 10) + " KiB per second after a burst)";
    }
    return "Broadcast refused";
}

namespace {

// Payload fields by which the pages name a signal's or a notice's sender.
constexpr std::array<char const*, 2> SENDER_FIELDS { "from", "user_id" };

std::optional<std::string> foreign_sender(json const& payload, Subject const& subject)
{
    if (!payload.is_object())
        return std::nullopt;
    auto own = subject.user_id();
    for (auto field : SENDER_FIELDS) {
        auto it = payload.find(field);
        if (it != payload.end() && (!own || !it->is_string() || it->get<std::string>() != *own))
            return std::string(field);
    }
    return std::nullopt;
}

}

Result<json, BroadcastError> accept_broadcast(BroadcastOrigin const& origin, json const& event, json const& payload, AllowanceOf const& allowance)
{
    if (origin.privacy == PrivateChannel::No && is_private_topic(origin.sub_topic))
        return BroadcastError { BroadcastRefusal::PrivateTopicSentPublicly, origin.sub_topic };
    if (!origin.may_broadcast)
        return BroadcastError { BroadcastRefusal::NotAllowed, origin.sub_topic };
    if (!event.is_string())
        return BroadcastError { BroadcastRefusal::NoEventName, {} };
    // The server's own key speaks for the service, not for a member.
    if (origin.privacy == PrivateChannel::Yes && origin.subject.role != "service_role") {
        if (auto field = foreign_sender(payload, origin.subject))
            return BroadcastError { BroadcastRefusal::ForeignSender, *field };
    }
    auto bytes = to_wire(payload).size();
    if (bytes > MAX_BROADCAST_PAYLOAD_BYTES)
        return BroadcastError { BroadcastRefusal::TooLarge, {} };
    if (!allowance.try_send(bytes))
        return BroadcastError { BroadcastRefusal::TooFast, {} };
    return json { { "type", "broadcast" }, { "event", event }, { "payload", payload } };
}

}
