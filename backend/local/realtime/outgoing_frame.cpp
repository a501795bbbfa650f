/*
 * Encodes a push for each protocol version on first request and hands out the cached frame
 * afterwards. Frames share their bytes through a shared_ptr, so copying one for another socket
 * does not copy the text. Broadcasts with a binary payload go to 2.0.0 clients as a binary frame,
 * everything else as text.
 */
#include "outgoing_frame.h"

#include <cstdint>
#include <optional>

namespace kivoro::backend::realtime {

namespace {

// A 2.0.0 client reads opaque broadcast payloads from a binary frame: kind 4,
// the lengths of topic, event and metadata, the payload encoding, the strings,
// then the bytes.
constexpr uint8_t USER_BROADCAST = 4;
constexpr uint8_t PAYLOAD_ENCODING_BINARY = 0;

std::optional<std::string> binary_user_broadcast(std::string const& topic, nlohmann::json const& payload)
{
    auto const& event = payload.value("event", std::string {});
    // Each length has one byte in the header, so longer strings cannot be written; nullopt makes
    // frame_for fall back to text.
    if (topic.size() > 255 || event.size() > 255)
        return std::nullopt;
    auto const& bytes = payload["payload"].get_binary();
    std::string frame;
    frame.push_back(static_cast<char>(USER_BROADCAST));
    frame.push_back(static_cast<char>(topic.size()));
    frame.push_back(static_cast<char>(event.size()));
    // The metadata length is zero, so the payload follows the event directly. A 10-byte topic, a
    // 4-byte event and 3 payload bytes make 5 + 10 + 4 + 3 = 22 bytes.
    frame.push_back(0);
    frame.push_back(static_cast<char>(PAYLOAD_ENCODING_BINARY));
    frame += topic;
    frame += event;
    frame.append(bytes.begin(), bytes.end());
    return frame;
}

}

OutgoingFrame SharedPush::frame_for(ProtocolVersion version)
{
    auto& slot = version == ProtocolVersion::V2 ? m_v2 : m_v1;
    // A non-null bytes pointer marks the slot as filled.
    if (slot.bytes)
        return slot;
    bool opaque = m_event == "broadcast" && m_payload.contains("payload") && m_payload["payload"].is_binary();
    if (opaque && version == ProtocolVersion::V2) {
        if (auto frame = binary_user_broadcast(m_topic, m_payload)) {
            slot = OutgoingFrame { std::make_shared<std::string const>(std::move(*frame)), FrameKind::Binary };
            return slot;
        }
    }
    slot = OutgoingFrame { std::make_shared<std::string const>(serialize_push(version, m_topic, m_event, m_payload)), FrameKind::Text };
    return slot;
}

}
