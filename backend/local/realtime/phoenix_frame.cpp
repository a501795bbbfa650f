/*
 * Translates between websocket frames and PhoenixMessage for both protocol versions. Incoming text
 * and binary frames are unpacked differently but both end in from_fields, which enforces the
 * shared rules for refs, topic, event and payload. Outgoing pushes and replies are built as a
 * PhoenixMessage and pass through serialize, which picks an array for 2.0.0 and an object with
 * named keys otherwise. Bad input is returned as a FrameError.
 */
#include "phoenix_frame.h"

#include "util/json_nesting.h"

#include <cstdint>

namespace kivoro::backend::realtime {

namespace {

using nlohmann::json;

// Layout of a user broadcast pushed by a 2.0.0 client: kind byte, five length
// bytes (join ref, ref, topic, event, metadata), the payload encoding byte, the
// five strings, then the payload.
constexpr uint8_t USER_BROADCAST_PUSH = 3;
constexpr uint8_t PAYLOAD_ENCODING_BINARY = 0;
constexpr uint8_t PAYLOAD_ENCODING_JSON = 1;
// One kind byte, five length bytes and one encoding byte.
constexpr size_t USER_BROADCAST_PUSH_HEADER = 7;

bool is_ref(json const& value)
{
    return value.is_null() || value.is_string();
}

Result<PhoenixMessage, FrameError> from_fields(json join_ref, json ref, json topic, json event, json payload)
{
    if (!is_ref(join_ref) || !is_ref(ref))
        return FrameError { "join_ref and ref must be strings or null" };
    if (!topic.is_string() || topic.get_ref<std::string const&>().empty())
        return FrameError { "topic must be a non-empty string" };
    if (!event.is_string() || event.get_ref<std::string const&>().empty())
        return FrameError { "event must be a non-empty string" };
    // A null payload, or in the object form a missing one, becomes an empty object, so later code
    // can look up keys directly.
    if (payload.is_null())
        payload = json::object();
    if (!payload.is_object())
        return FrameError { "payload must be an object" };
    return PhoenixMessage { std::move(join_ref), std::move(ref), topic.get<std::string>(), event.get<std::string>(), std::move(payload) };
}

Result<PhoenixMessage, FrameError> parse_text(std::string_view data, ProtocolVersion version)
{
    // Checked on the raw text, before a deeply nested value can be built.
    if (!json_nesting_within(data, MAX_JSON_DEPTH))
        return FrameError { "message nested too deeply" };
    json parsed = json::parse(data, nullptr, false);
    if (parsed.is_discarded())
        return FrameError { "message is not valid JSON" };
    if (version == ProtocolVersion::V2) {
        if (!parsed.is_array() || parsed.size() != 5)
            return FrameError { "message must be an array [join_ref, ref, topic, event, payload]" };
        return from_fields(parsed[0], parsed[1], parsed[2], parsed[3], parsed[4]);
    }
    if (!parsed.is_object())
        return FrameError { "message must be an object" };
    // A missing key reads as null: fine for the refs and the payload, refused by from_fields for
    // topic and event.
    auto field = [&](char const* name) { return parsed.contains(name) ? parsed[name] : json(); };
    return from_fields(field("join_ref"), field("ref"), field("topic"), field("event"), field("payload"));
}

Result<PhoenixMessage, FrameError> parse_binary(std::string_view data, ProtocolVersion version)
{
    if (version != ProtocolVersion::V2)
        return FrameError { "binary frames need protocol 2.0.0" };
    if (data.size() < USER_BROADCAST_PUSH_HEADER)
        return FrameError { "binary frame too short" };
    // char may be signed, so without the cast a length of 200 could read as a negative number.
    auto byte = [&](size_t i) { return static_cast<uint8_t>(data[i]); };
    if (byte(0) != USER_BROADCAST_PUSH)
        return FrameError { "unknown binary frame kind" };
    size_t lengths[5];
    // Cannot overflow: five one-byte lengths add at most 1275 to the header's 7.
    size_t total = USER_BROADCAST_PUSH_HEADER;
    for (size_t i = 0; i < 5; ++i) {
        lengths[i] = byte(1 + i);
        total += lengths[i];
    }
    uint8_t encoding = byte(6);
    if (encoding != PAYLOAD_ENCODING_JSON && encoding != PAYLOAD_ENCODING_BINARY)
        return FrameError { "unknown payload encoding" };
    // Must come before the slicing below, which relies on all five strings lying inside the data.
    // With lengths 1, 1, 10, 4 and 0 the total is 23, and whatever follows byte 22 is the body,
    // possibly nothing.
    if (data.size() < total)
        return FrameError { "binary frame shorter than its header says" };
    size_t offset = USER_BROADCAST_PUSH_HEADER;
    std::string_view fields[5];
    for (size_t i = 0; i < 5; ++i) {
        fields[i] = data.substr(offset, lengths[i]);
        offset += lengths[i];
    }
    std::string_view body = data.substr(offset);

    // Rebuilds the shape of a text broadcast: the message event is the fixed word broadcast, and
    // the name the user chose sits inside the payload.
    json payload = json::object();
    payload["type"] = "broadcast";
    payload["event"] = std::string(fields[3]);
    if (encoding == PAYLOAD_ENCODING_JSON) {
        if (!json_nesting_within(body, MAX_JSON_DEPTH))
            return FrameError { "message nested too deeply" };
        json user = json::parse(body, nullptr, false);
        if (user.is_discarded())
            return FrameError { "broadcast payload is not valid JSON" };
        payload["payload"] = std::move(user);
    } else {
        // Opaque bytes travel as a JSON binary value and are re-encoded on the way out.
        payload["payload"] = json::binary(std::vector<uint8_t>(body.begin(), body.end()));
    }
    // Metadata is optional and at most 255 bytes long, since its length came from a single byte.
    if (!fields[4].empty()) {
        json meta = json::parse(fields[4], nullptr, false);
        if (meta.is_discarded() || !meta.is_object())
            return FrameError { "broadcast metadata is not a JSON object" };
        payload["meta"] = std::move(meta);
    }
    // The binary header cannot express null, so an empty ref stands for it.
    auto ref_or_null = [](std::string_view s) { return s.empty() ? json() : json(std::string(s)); };
    return from_fields(ref_or_null(fields[0]), ref_or_null(fields[1]), json(std::string(fields[2])), json("broadcast"), std::move(payload));
}

}

Result<PhoenixMessage, FrameError> parse_client_frame(std::string_view data, FrameKind kind, ProtocolVersion version)
{
    if (kind == FrameKind::Binary)
        return parse_binary(data, version);
    return parse_text(data, version);
}

// Strings taken from binary frames are not checked for UTF-8, and the default dump throws on
// invalid bytes. The replace handler writes U+FFFD in their place instead.
std::string to_wire(nlohmann::json const& value)
{
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string serialize(PhoenixMessage const& message, ProtocolVersion version)
{
    if (version == ProtocolVersion::V2)
        return to_wire(json::array({ message.join_ref, message.ref, message.topic, message.event, message.payload }));
    return to_wire(json { { "join_ref", message.join_ref }, { "ref", message.ref }, { "topic", message.topic }, { "event", message.event }, { "payload", message.payload } });
}

// A push answers no request, so both refs are null.
std::string serialize_push(ProtocolVersion version, std::string_view topic, std::string_view event, nlohmann::json const& payload)
{
    return serialize(PhoenixMessage { json(), json(), std::string(topic), std::string(event), payload }, version);
}

// Echoes the refs it is given, which lets the client pair the reply with its request; status and
// response sit together inside the payload.
std::string serialize_reply(ProtocolVersion version, nlohmann::json const& join_ref, nlohmann::json const& ref, std::string_view topic, std::string_view status, nlohmann::json response)
{
    json payload { { "status", status }, { "response", std::move(response) } };
    return serialize(PhoenixMessage { join_ref, ref, std::string(topic), "phx_reply", std::move(payload) }, version);
}

}
