/*
 * Judges one presence message and returns either the change to apply or a refusal with its
 * client-facing text; applying the change is left to the caller. Permission comes first, then
 * event and shape, then ownership on private channels, then size. The sender's allowance is spent
 * last, so a message refused for any other reason costs nothing.
 */
#include "presence_handler.h"

namespace kivoro::backend::realtime {

using nlohmann::json;

std::string PresenceError::reason() const
{
    switch (refusal) {
    case PresenceRefusal::NotAllowed:
        return "Unauthorized: you do not have permissions to track presence on this channel topic: " + detail;
    case PresenceRefusal::UnknownEvent:
        return "presence event must be track or untrack";
    case PresenceRefusal::PayloadNotObject:
        return "presence payload must be an object";
    case PresenceRefusal::ForeignKey:
        return "Presence key must be your own user id on this channel topic: " + detail;
    case PresenceRefusal::ForeignUserId:
        return "Presence user_id must be your own user id on this channel topic: " + detail;
    case PresenceRefusal::TooLarge:
        return "Presence payload larger than " + std::to_string(MAX_PRESENCE_PAYLOAD_BYTES >> 10) + " KiB";
    case PresenceRefusal::TooFast:
        return "Too many presence updates";
    }
    return "Presence refused";
}

Result<PresenceChange, PresenceError> accept_presence(ChannelState const& channel, json const& message_payload, AllowanceOf const& allowance)
{
    if (!channel.may_track)
        return PresenceError { PresenceRefusal::NotAllowed, channel.sub_topic() };
    // A missing event becomes null, matches neither name and ends as UnknownEvent. The message
    // itself must be a JSON object, since value() throws on other types. An untrack returns before
    // the payload checks and spends no allowance.
    auto event = message_payload.value("event", json());
    if (event == "untrack")
        return PresenceChange { PresenceAction::Untrack, json() };
    if (event != "track")
        return PresenceError { PresenceRefusal::UnknownEvent, {} };
    auto payload = message_payload.value("payload", json::object());
    if (!payload.is_object())
        return PresenceError { PresenceRefusal::PayloadNotObject, {} };
    // Presence on private channels lists users to each other (who is online, who is in a voice channel), keyed
    // and labelled by user id: only one's own counts.
    if (channel.is_private == PrivateChannel::Yes) {
        auto own = channel.subject.user_id();
        if (!own || channel.presence_key != *own)
            return PresenceError { PresenceRefusal::ForeignKey, channel.sub_topic() };
        // The field may be left out, but when present it must equal the id as a string: a number
        // with the same digits is refused too.
        auto user_id = payload.find("user_id");
        if (user_id != payload.end() && *user_id != *own)
            return PresenceError { PresenceRefusal::ForeignUserId, channel.sub_topic() };
    }
    // Measured as serialised bytes: 4096 pass, 4097 are refused.
    auto bytes = to_wire(payload).size();
    if (bytes > MAX_PRESENCE_PAYLOAD_BYTES)
        return PresenceError { PresenceRefusal::TooLarge, {} };
    if (!allowance.try_send(bytes))
        return PresenceError { PresenceRefusal::TooFast, {} };
    return PresenceChange { PresenceAction::Track, std::move(payload) };
}

}
