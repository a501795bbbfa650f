#pragma once

#include "util/result.h"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace kivoro::backend::realtime {

// The client picks the wire format with the `vsn` query parameter: 1.0.0 sends
// JSON objects, 2.0.0 sends JSON arrays plus binary frames for user broadcasts.
enum class ProtocolVersion {
    V1,
    V2,
};

enum class FrameKind {
    Text,
    Binary,
};

struct PhoenixMessage {
    nlohmann::json join_ref; // string or null
    nlohmann::json ref;      // string or null
    std::string topic;
    std::string event;
    nlohmann::json payload;
};

struct FrameError {
    std::string reason;
};

// Nested payloads deeper than this are refused: serialising them is recursive.
constexpr size_t MAX_JSON_DEPTH = 64;

[[nodiscard]] Result<PhoenixMessage, FrameError> parse_client_frame(std::string_view data, FrameKind, ProtocolVersion);

// Dumps JSON for the wire; invalid UTF-8 from a client is replaced, never thrown on.
[[nodiscard]] std::string to_wire(nlohmann::json const&);

[[nodiscard]] std::string serialize(PhoenixMessage const&, ProtocolVersion);

// A server push with no refs: the same bytes serve every subscriber of a topic.
[[nodiscard]] std::string serialize_push(ProtocolVersion, std::string_view topic, std::string_view event, nlohmann::json const& payload);

[[nodiscard]] std::string serialize_reply(ProtocolVersion, nlohmann::json const& join_ref, nlohmann::json const& ref, std::string_view topic, std::string_view status, nlohmann::json response);

}
