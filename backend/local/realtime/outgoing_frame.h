#pragma once

#include "phoenix_frame.h"

#include <memory>
#include <string>

namespace kivoro::backend::realtime {

struct OutgoingFrame {
    std::shared_ptr<std::string const> bytes;
    FrameKind kind { FrameKind::Text };
};

// A server push serialised at most once per protocol version, however many
// sockets it goes to. Not thread-safe: built and used by one fan-out.
class SharedPush {
public:
    SharedPush(std::string topic, std::string event, nlohmann::json payload)
        : m_topic(std::move(topic))
        , m_event(std::move(event))
        , m_payload(std::move(payload))
    {
    }
    OutgoingFrame frame_for(ProtocolVersion);

private:
    std::string m_topic;
    std::string m_event;
    nlohmann::json m_payload;
    OutgoingFrame m_v1;
    OutgoingFrame m_v2;
};

}
