/*
 * Checks a join request without touching the database and builds the ChannelState it asks for.
 * plan_join works from the outside in: topic, config, change bindings, token, channel count and
 * finally topic privacy, and the first failure ends it with a JoinError. Nothing is registered
 * here, so a refused join leaves no state behind. JoinError::reason turns the refusal and its
 * optional detail into the message text.
 */
#include "channel_join.h"

#include "join_rate_limit.h"

#include <array>
#include <string_view>

namespace kivoro::backend::realtime {

using nlohmann::json;

std::string JoinError::reason() const
{
    auto with_detail = [&](std::string text) { return detail.empty() ? text : text + ": " + detail; };
    switch (refusal) {
    case JoinRefusal::MalformedConfig:
        return with_detail("Invalid join config");
    case JoinRefusal::InvalidToken:
        return with_detail("Invalid token");
    case JoinRefusal::ExpiredToken:
        return with_detail("Token has expired");
    case JoinRefusal::TooManyChannels:
        return "Too many channels on this socket (at most " + std::to_string(MAX_CHANNELS_PER_SOCKET) + ")";
    // The limits are doubles, and std::to_string would print 30 as 30.000000, hence the casts to
    // int.
    case JoinRefusal::TooManyJoins:
        return "Too many joins on this socket (at most " + std::to_string(static_cast<int>(JOIN_BURST)) + " at once, then "
            + std::to_string(static_cast<int>(JOINS_PER_SECOND)) + " per second)";
    case JoinRefusal::TooManySockets:
        return "Too many sockets of this user (at most " + std::to_string(MAX_SOCKETS_PER_USER) + ")";
    case JoinRefusal::PrivateTopicJoinedPublicly:
        return with_detail("This topic is private: join it with private set to true");
    case JoinRefusal::Unauthorized:
        return with_detail("Unauthorized: you do not have permissions to read from this channel topic");
    case JoinRefusal::UnknownTable:
        return with_detail("Unable to subscribe to changes with given parameters");
    case JoinRefusal::DatabaseUnavailable:
        return with_detail("Database unavailable, try again");
    }
    return "Join refused";
}

// Expects the topic without its realtime: prefix. The fixed names must match whole, the families
// by prefix: members:42 is private, presence:global2 is not.
bool is_private_topic(std::string const& sub_topic)
{
    static constexpr std::array<std::string_view, 2> fixed { "presence:global", "friendships-changes" };
    static constexpr std::array<std::string_view, 5> families { "members:", "unread:", "messages:", "voice:", "dm:" };
    for (auto name : fixed)
        if (sub_topic == name)
            return true;
    for (auto prefix : families)
        if (sub_topic.starts_with(prefix))
            return true;
    return false;
}

namespace {

Result<bool, JoinError> optional_bool(json const& object, char const* name, bool fallback)
{
    auto it = object.find(name);
    if (it == object.end() || it->is_null())
        return fallback;
    if (!it->is_boolean())
        return JoinError { JoinRefusal::MalformedConfig, std::string(name) + " must be a boolean" };
    return it->get<bool>();
}

// Returns a reference into the given object or to a static empty one, so the caller's object must
// outlive the result. A value of the wrong type also yields the empty object, which is why
// plan_join checks types separately.
json const& object_or_empty(json const& object, char const* name)
{
    static json const empty = json::object();
    auto it = object.find(name);
    return it != object.end() && it->is_object() ? *it : empty;
}

}

Result<ChannelState, JoinError> plan_join(std::string const& topic, json const& payload, std::string const& socket_token,
    TokenVerifier const& verify, size_t joined_channels)
{
    if (!topic.starts_with("realtime:") || topic.size() == std::string_view("realtime:").size())
        return JoinError { JoinRefusal::MalformedConfig, "topic must be realtime:<name>" };
    // 255 bytes is also the largest length that fits the one-byte topic field of a binary
    // broadcast frame.
    if (topic.size() > 255)
        return JoinError { JoinRefusal::MalformedConfig, "topic longer than 255 bytes" };

    json const& config = object_or_empty(payload, "config");
    // A missing config joins with the defaults, but an explicit null is refused, unlike the nested
    // fields, where null counts as missing. The contains test must come first, because operator[]
    // on a const json needs the key to exist.
    if (payload.contains("config") && !payload["config"].is_object())
        return JoinError { JoinRefusal::MalformedConfig, "config must be an object" };

    ChannelState channel;
    channel.topic = topic;

    channel.is_private = TRY(optional_bool(config, "private", false)) ? PrivateChannel::Yes : PrivateChannel::No;

    // Without this check object_or_empty would quietly turn a wrong type, such as broadcast set to
    // true, into the defaults.
    for (char const* name : { "broadcast", "presence" })
        if (config.contains(name) && !config[name].is_null() && !config[name].is_object())
            return JoinError { JoinRefusal::MalformedConfig, std::string(name) + " must be an object" };
    json const& broadcast = object_or_empty(config, "broadcast");
    channel.broadcast_self = TRY(optional_bool(broadcast, "self", false));
    channel.broadcast_ack = TRY(optional_bool(broadcast, "ack", false));

    json const& presence = object_or_empty(config, "presence");
    channel.presence_enabled = TRY(optional_bool(presence, "enabled", false));
    if (presence.contains("key") && !presence["key"].is_null()) {
        if (!presence["key"].is_string())
            return JoinError { JoinRefusal::MalformedConfig, "presence key must be a string" };
        channel.presence_key = presence["key"].get<std::string>();
    }

    if (config.contains("postgres_changes") && !config["postgres_changes"].is_null()) {
        if (!config["postgres_changes"].is_array())
            return JoinError { JoinRefusal::MalformedConfig, "postgres_changes must be an array" };
        if (config["postgres_changes"].size() > 100)
            return JoinError { JoinRefusal::MalformedConfig, "at most 100 postgres_changes bindings" };
        // Bindings are stored in the order the client sent them, and one bad entry refuses the
        // whole join.
        for (auto const& entry : config["postgres_changes"]) {
            auto parsed = parse_change_subscription(entry);
            if (parsed.is_error())
                return JoinError { JoinRefusal::MalformedConfig, parsed.error().reason };
            channel.changes.push_back(parsed.release_value());
        }
    }

    // A token in the payload replaces the socket's token for this channel; a missing or null one
    // falls back to the socket's.
    std::string token = socket_token;
    if (payload.contains("access_token") && !payload["access_token"].is_null()) {
        if (!payload["access_token"].is_string())
            return JoinError { JoinRefusal::InvalidToken, "access_token must be a string" };
        token = payload["access_token"].get<std::string>();
    }
    channel.subject = TRY(verify(token));

    // The count is compared before this channel is added: with 99 joined the join passes, with 100
    // it is refused.
    if (joined_channels >= MAX_CHANNELS_PER_SOCKET)
        return JoinError { JoinRefusal::TooManyChannels, {} };
    // DatabaseGuards::authorize asks for channel access only when is_private is Yes, so a private
    // topic joined as public has to be stopped here.
    if (channel.is_private == PrivateChannel::No && is_private_topic(channel.sub_topic()))
        return JoinError { JoinRefusal::PrivateTopicJoinedPublicly, channel.sub_topic() };
    // owner_id and join_ref still hold their defaults, and may_broadcast and may_track are still
    // true until authorize narrows them.
    return channel;
}

}
