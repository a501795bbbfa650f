/*
 * Reads client frames of the Phoenix channel protocol into messages and writes replies and pushes
 * back out. Text frames come in two versions, a JSON object for V1 and a five-element array for
 * V2, and both must end in the same message form. Binary frames are assembled by a helper so that
 * single parts can be damaged, and are expected to be read as broadcast events.
 */
#include "realtime/phoenix_frame.h"

#include <gtest/gtest.h>

using namespace kivoro::backend::realtime;
using nlohmann::json;

namespace {

// Defaults to a V2 text frame and records a test failure if parsing is refused, so it suits only
// frames expected to be valid.
PhoenixMessage parsed(std::string_view data, FrameKind kind = FrameKind::Text, ProtocolVersion version = ProtocolVersion::V2)
{
    auto result = parse_client_frame(data, kind, version);
    if (result.is_error())
        ADD_FAILURE() << "unexpected error: " << result.error().reason;
    return result.release_value();
}

// Builds a binary frame: a seven-byte header holding the type 3, five lengths and the encoding,
// followed by the strings in the same order and then the body. The body has no length of its own
// and runs to the end of the frame.
std::string binary_push(std::string join_ref, std::string ref, std::string topic, std::string event, std::string meta, uint8_t encoding, std::string body)
{
    std::string frame;
    // Each length takes one byte, so a part may be at most 255 bytes long. Topic "t", event "e"
    // and body "{}" with encoding 1 give the header 3,0,0,1,1,0,1 and then "te{}", 11 bytes in
    // total.
    for (int byte : { 3, int(join_ref.size()), int(ref.size()), int(topic.size()), int(event.size()), int(meta.size()), int(encoding) })
        frame.push_back(static_cast<char>(byte));
    return frame + join_ref + ref + topic + event + meta + body;
}

}

TEST(PhoenixFrame, ReadsBothWireVersions)
{
    auto v2 = parsed(R"(["1","2","realtime:room","phx_join",{"config":{}}])");
    EXPECT_EQ(v2.join_ref, "1");
    EXPECT_EQ(v2.ref, "2");
    EXPECT_EQ(v2.topic, "realtime:room");
    EXPECT_EQ(v2.event, "phx_join");
    EXPECT_EQ(v2.payload, json::parse(R"({"config":{}})"));

    auto v1 = parsed(R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"7"})", FrameKind::Text, ProtocolVersion::V1);
    EXPECT_EQ(v1.topic, "phoenix");
    // The V1 object carries no join_ref here, and the message shows that as JSON null rather than
    // an empty string.
    EXPECT_TRUE(v1.join_ref.is_null());
    EXPECT_EQ(v1.ref, "7");
}

TEST(PhoenixFrame, RefusesMalformedFramesWithAReason)
{
    struct Case {
        std::string data;
        FrameKind kind;
        ProtocolVersion version;
        char const* reason;
    };
    // Most entries break one rule in an otherwise plausible frame. The one cut to 8 bytes keeps
    // the 7-byte header and the topic "t", but loses the event that the header still announces.
    // The 200 nested brackets are valid JSON and are refused for depth alone.
    std::vector<Case> cases {
        { "{", FrameKind::Text, ProtocolVersion::V2, "not valid JSON" },
        { R"({"topic":"x"})", FrameKind::Text, ProtocolVersion::V2, "must be an array" },
        { R"(["1","2","t","e",{}])", FrameKind::Text, ProtocolVersion::V1, "must be an object" },
        { R"([1,"2","t","e",{}])", FrameKind::Text, ProtocolVersion::V2, "join_ref and ref" },
        { R"([null,"2","t","",{}])", FrameKind::Text, ProtocolVersion::V2, "event must be" },
        { R"([null,"2","t","e","text"])", FrameKind::Text, ProtocolVersion::V2, "payload must be an object" },
        { "[null,\"2\",\"t\",\"e\"," + std::string(200, '[') + std::string(200, ']') + "]", FrameKind::Text, ProtocolVersion::V2, "nested too deeply" },
        { "\x03\x00", FrameKind::Binary, ProtocolVersion::V2, "too short" },
        { binary_push("", "", "t", "e", "", 1, "{}"), FrameKind::Binary, ProtocolVersion::V1, "need protocol 2.0.0" },
        { binary_push("", "", "t", "e", "", 7, "{}"), FrameKind::Binary, ProtocolVersion::V2, "unknown payload encoding" },
        { binary_push("", "", "t", "e", "", 1, "{").substr(0, 8), FrameKind::Binary, ProtocolVersion::V2, "shorter than its header" },
        { binary_push("", "", "t", "e", "", 1, "{nope"), FrameKind::Binary, ProtocolVersion::V2, "broadcast payload is not valid JSON" },
        { binary_push("", "", "t", "e", "[1]", 1, "{}"), FrameKind::Binary, ProtocolVersion::V2, "metadata is not a JSON object" },
    };
    for (auto const& c : cases) {
        auto result = parse_client_frame(c.data, c.kind, c.version);
        ASSERT_TRUE(result.is_error()) << c.data;
        EXPECT_NE(result.error().reason.find(c.reason), std::string::npos) << c.data << " -> " << result.error().reason;
    }
}

TEST(PhoenixFrame, ReadsUserBroadcastPushesAsBroadcastEvents)
{
    // The message event becomes "broadcast", while the pushed event name, "typing", moves into the
    // payload beside the decoded body and metadata.
    auto message = parsed(binary_push("4", "5", "realtime:room", "typing", R"({"k":1})", 1, R"({"user_id":"u"})"), FrameKind::Binary);
    EXPECT_EQ(message.join_ref, "4");
    EXPECT_EQ(message.ref, "5");
    EXPECT_EQ(message.topic, "realtime:room");
    EXPECT_EQ(message.event, "broadcast");
    EXPECT_EQ(message.payload, json::parse(R"({"type":"broadcast","event":"typing","payload":{"user_id":"u"},"meta":{"k":1}})"));

    // Encoding 0 leaves the body as raw bytes instead of parsing it. The explicit length 2 is
    // needed because the first byte is zero and would otherwise end the string.
    auto opaque = parsed(binary_push("", "", "realtime:room", "blob", "", 0, std::string("\x00\xff", 2)), FrameKind::Binary);
    EXPECT_TRUE(opaque.ref.is_null());
    ASSERT_TRUE(opaque.payload["payload"].is_binary());
    EXPECT_EQ(opaque.payload["payload"].get_binary().size(), 2u);
}

TEST(PhoenixFrame, WritesRepliesInTheClientsVersionAndNeverThrowsOnBadUtf8)
{
    // Replies travel under the event phx_reply, with status and response wrapped in the payload. A
    // push answers no request, so its join_ref and ref are null.
    auto v2 = serialize_reply(ProtocolVersion::V2, "1", "2", "realtime:room", "ok", json::object());
    EXPECT_EQ(json::parse(v2), json::parse(R"(["1","2","realtime:room","phx_reply",{"status":"ok","response":{}}])"));
    auto v1 = serialize_push(ProtocolVersion::V1, "realtime:room", "presence_diff", json::object());
    EXPECT_EQ(json::parse(v1), json::parse(R"({"join_ref":null,"ref":null,"topic":"realtime:room","event":"presence_diff","payload":{}})"));

    // A binary frame can carry any bytes as its topic; echoing it must not throw.
    std::string topic = "realtime:\xff\xfe";
    // The JSON library's dump throws on invalid UTF-8 under its default settings, so the
    // serializer has to handle such bytes, both in the topic and inside the payload.
    EXPECT_NO_THROW((void)serialize_push(ProtocolVersion::V2, topic, "broadcast", json { { "event", topic } }));
}
