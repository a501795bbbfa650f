#pragma once

#include "channel_state.h"
#include "outgoing_frame.h"
#include "presence_state.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kivoro::backend::realtime {

class WebsocketSession;

// The shared state of every socket: which channel of which socket is joined to
// which topic, and each topic's presence.
class RealtimeHub {
public:
    struct Member {
        std::weak_ptr<WebsocketSession> session;
        std::shared_ptr<ChannelState const> channel;
    };

    // Registers (or replaces, after a token refresh) a joined channel.
    void join(std::shared_ptr<WebsocketSession> const&, std::shared_ptr<ChannelState const>);
    // Leaves, untracking the channel's presence and telling the others.
    void leave(std::string const& topic, uint64_t owner_id);

    // Sends to the topic's members of the same privacy, minus `except` when given.
    void broadcast(std::string const& topic, PrivateChannel, SharedPush&, std::optional<uint64_t> except);

    void track(ChannelState const&, nlohmann::json const& payload);
    void untrack(ChannelState const&);
    nlohmann::json presence_state(std::string const& topic);

    // Every channel with `postgres_changes` bindings, for one committed change.
    std::vector<Member> change_listeners();

    size_t socket_channel_count() const;

    // Every socket with a private channel joined as this user.
    std::vector<std::shared_ptr<WebsocketSession>> sessions_of(std::string const& user_id);

private:
    struct Topic {
        std::unordered_map<uint64_t, Member> members;
        PresenceState presence;
    };
    void send_presence_diff_locked(std::string const& topic, Topic&, nlohmann::json const& diff);

    mutable std::mutex m_mutex;
    std::unordered_map<std::string, Topic> m_topics;
    std::unordered_map<uint64_t, Member> m_change_listeners;
};

}
