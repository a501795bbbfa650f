// Feeds arbitrary bytes to the websocket frame parser as every frame kind and
// protocol version, and writes back whatever it accepts, as the socket does.
#include "realtime/phoenix_frame.h"

#include <cstddef>
#include <cstdint>

using namespace kivoro::backend::realtime;

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view input(reinterpret_cast<char const*>(data), size);
    for (auto kind : { FrameKind::Text, FrameKind::Binary }) {
        for (auto version : { ProtocolVersion::V1, ProtocolVersion::V2 }) {
            auto result = parse_client_frame(input, kind, version);
            if (!result.is_error()) {
                auto const* message = &result.value();
                (void)serialize(*message, version);
                (void)serialize_reply(version, message->join_ref, message->ref, message->topic, "error", { { "reason", message->event } });
            }
        }
    }
    return 0;
}
