/*
 * Maps topics to their joined channels and presence, and fans frames out to the sockets behind
 * them. One mutex guards all maps. Sessions are held weakly, so the hub doesn't keep a socket
 * alive, and a member whose session is gone is skipped when sending. Broadcasts are sent after the
 * lock is released, while presence diffs are sent under it.
 */
#include "realtime_hub.h"

#include "websocket_session.h"

#include <algorithm>

namespace kivoro::backend::realtime {

void RealtimeHub::join(std::shared_ptr<WebsocketSession> const& session, std::shared_ptr<ChannelState const> channel)
{
    std::lock_guard lock(m_mutex);
    Member member { session, channel };
    // A rejoin without change bindings must drop the earlier listener entry, or the channel would
    // go on being listed for changes it no longer asks for.
    if (!channel->changes.empty())
        m_change_listeners[channel->owner_id] = member;
    else
        m_change_listeners.erase(channel->owner_id);
    m_topics[channel->topic].members[channel->owner_id] = std::move(member);
}

void RealtimeHub::leave(std::string const& topic, uint64_t owner_id)
{
    std::lock_guard lock(m_mutex);
    m_change_listeners.erase(owner_id);
    auto it = m_topics.find(topic);
    if (it == m_topics.end())
        return;
    // Removed before the diff goes out, so the leaving channel isn't sent its own departure.
    it->second.members.erase(owner_id);
    if (auto diff = it->second.presence.untrack(owner_id))
        send_presence_diff_locked(topic, it->second, *diff);
    // Last, because the diff above still uses the entry that this erases.
    if (it->second.members.empty() && it->second.presence.empty())
        m_topics.erase(it);
}

void RealtimeHub::broadcast(std::string const& topic, PrivateChannel privacy, SharedPush& push, std::optional<uint64_t> except)
{
    // Members are copied under the lock and sent to after it, so a large topic doesn't hold up
    // other hub calls. A channel that leaves in between may still get this frame.
    std::vector<Member> targets;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_topics.find(topic);
        if (it == m_topics.end())
            return;
        targets.reserve(it->second.members.size());
        for (auto const& [owner, member] : it->second.members) {
            if (except && owner == *except)
                continue;
            if (member.channel->is_private != privacy)
                continue;
            targets.push_back(member);
        }
    }
    for (auto const& member : targets)
        if (auto session = member.session.lock())
            session->send(push.frame_for(session->protocol_version()));
}

// The caller holds m_mutex, so send calls follow the order of the state changes. The mutex isn't
// recursive: nothing reached from here may call back into the hub on the same thread.
void RealtimeHub::send_presence_diff_locked(std::string const& topic, Topic& entry, nlohmann::json const& diff)
{
    SharedPush push(topic, "presence_diff", diff);
    for (auto const& [owner, member] : entry.members) {
        if (!member.channel->presence_enabled)
            continue;
        if (auto session = member.session.lock())
            session->send(push.frame_for(session->protocol_version()));
    }
}

void RealtimeHub::track(ChannelState const& channel, nlohmann::json const& payload)
{
    std::lock_guard lock(m_mutex);
    auto& entry = m_topics[channel.topic];
    auto diff = entry.presence.track(channel.owner_id, channel.presence_key, payload);
    send_presence_diff_locked(channel.topic, entry, diff);
}

void RealtimeHub::untrack(ChannelState const& channel)
{
    std::lock_guard lock(m_mutex);
    auto it = m_topics.find(channel.topic);
    if (it == m_topics.end())
        return;
    if (auto diff = it->second.presence.untrack(channel.owner_id))
        send_presence_diff_locked(channel.topic, it->second, *diff);
}

nlohmann::json RealtimeHub::presence_state(std::string const& topic)
{
    std::lock_guard lock(m_mutex);
    auto it = m_topics.find(topic);
    return it == m_topics.end() ? nlohmann::json::object() : it->second.presence.state();
}

std::vector<RealtimeHub::Member> RealtimeHub::change_listeners()
{
    std::lock_guard lock(m_mutex);
    std::vector<Member> result;
    result.reserve(m_change_listeners.size());
    for (auto const& [owner, member] : m_change_listeners)
        result.push_back(member);
    return result;
}

// Public channels don't count, and a subject without a user id matches nobody. The search keeps a
// socket with several private channels from being listed twice.
std::vector<std::shared_ptr<WebsocketSession>> RealtimeHub::sessions_of(std::string const& user_id)
{
    std::vector<std::shared_ptr<WebsocketSession>> sessions;
    std::lock_guard lock(m_mutex);
    for (auto const& [topic, entry] : m_topics) {
        for (auto const& [owner, member] : entry.members) {
            if (member.channel->is_private != PrivateChannel::Yes || member.channel->subject.user_id() != user_id)
                continue;
            auto session = member.session.lock();
            if (session && std::find(sessions.begin(), sessions.end(), session) == sessions.end())
                sessions.push_back(std::move(session));
        }
    }
    return sessions;
}

// Counts channels rather than sockets: one socket joined to three topics adds three.
size_t RealtimeHub::socket_channel_count() const
{
    std::lock_guard lock(m_mutex);
    size_t count = 0;
    for (auto const& [topic, entry] : m_topics)
        count += entry.members.size();
    return count;
}

}
