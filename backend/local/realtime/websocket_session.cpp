/*
 * Serves one websocket client: frames are read one at a time, parsed, dispatched by topic and
 * event, and answered through a bounded write queue. Session state is touched on the strand, while
 * database checks run through join_checks and post their results back to it. By then the channel
 * may have changed, so a result is matched against the pending join ref or the channel's owner id
 * first. Joined channel states are replaced by copies rather than edited. Once m_closing is set,
 * nothing more is queued and the session lives only until its last handler lets go.
 */
#include "websocket_session.h"

#include "broadcast_handler.h"
#include "presence_handler.h"
#include "realtime_core.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <chrono>
#include <random>

namespace kivoro::backend::realtime {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using nlohmann::json;

namespace {

constexpr auto EXPIRY_CHECK_INTERVAL = std::chrono::seconds(1);

// Builds 32 hex digits, each from the low four bits of one draw: a draw ending in 0x2a gives 10,
// so "a". The generator is per thread, so calls need no lock.
std::string random_presence_key()
{
    static thread_local std::mt19937_64 generator { std::random_device {}() };
    static constexpr char hex[] = "0123456789abcdef";
    std::string key;
    for (int i = 0; i < 32; ++i)
        key.push_back(hex[generator() & 15]);
    return key;
}

}

// Members initialise in the order they are declared: m_socket_id reads m_core and m_expiry_timer
// is built on m_strand, so each must stay declared after the one it uses.
WebsocketSession::WebsocketSession(std::shared_ptr<RealtimeCore> core, net::io_context& io, beast::tcp_stream stream, ProtocolVersion version, std::string socket_token,
    std::shared_ptr<ConnectionLimits::Slot> slot)
    : m_core(std::move(core))
    , m_socket_id(m_core->next_socket_id.fetch_add(1))
    , m_ws(std::move(stream))
    , m_strand(net::make_strand(io))
    , m_expiry_timer(m_strand)
    , m_version(version)
    , m_socket_token(std::move(socket_token))
    , m_slot(std::move(slot))
{
}

// Runs when no handler or posted task holds the session any more, so m_channels can be read here
// without the strand.
WebsocketSession::~WebsocketSession()
{
    m_core->join_checks.drop(m_socket_id);
    for (auto const& [topic, channel] : m_channels)
        m_core->hub.leave(topic, channel->owner_id);
    std::lock_guard lock(m_core->sessions_mutex);
    m_core->sessions.erase(this);
}

// The session must already be owned by a shared_ptr, because weak_from_this and shared_from_this
// are used here; that is why this work is not in the constructor.
void WebsocketSession::start(beast::http::request<beast::http::string_body> request)
{
    {
        std::lock_guard lock(m_core->sessions_mutex);
        // Weak, so that being listed does not keep a finished session alive.
        m_core->sessions[this] = weak_from_this();
    }
    // Until it joins as a user, the socket is unidentified and may be closed to make room for another connection.
    m_slot->on_evict([weak = weak_from_this()] {
        // The session holds the slot, so a strong pointer in the slot's callback would make the
        // two keep each other alive.
        if (auto self = weak.lock())
            self->close();
    });
    m_slot->set_idle(true);
    net::dispatch(m_strand, [self = shared_from_this(), request = std::move(request)]() mutable {
        self->m_ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        self->m_ws.read_message_max(MAX_FRAME_BYTES);
        self->m_ws.async_accept(request, net::bind_executor(self->m_strand, [self](beast::error_code error) {
            if (error)
                return;
            // With no channels yet, this first call only arms the timer that repeats the check.
            self->check_expiry();
            self->read_next();
        }));
    });
}

void WebsocketSession::read_next()
{
    // The handler owns a reference, so a waiting read keeps the session alive. Only start and
    // on_read call this, one read after the other, so m_buffer has a single user.
    m_ws.async_read(m_buffer, net::bind_executor(m_strand, [self = shared_from_this()](beast::error_code error, size_t bytes) {
        self->on_read(error, bytes);
    }));
}

void WebsocketSession::on_read(beast::error_code error, size_t)
{
    if (error) {
        // Closed, dropped or oversized (beast answers 1009): the session ends.
        stop_reading_and_writing();
        return;
    }
    auto kind = m_ws.got_text() ? FrameKind::Text : FrameKind::Binary;
    std::string data = beast::buffers_to_string(m_buffer.data());
    // Without this the next frame would be appended to the one just copied.
    m_buffer.consume(m_buffer.size());
    auto parsed = parse_client_frame(data, kind, m_version);
    if (parsed.is_error()) {
        // Nothing names the sender's channel, so the answer goes to the socket topic.
        enqueue({ std::make_shared<std::string const>(serialize_reply(m_version, json(), json(), "phoenix", "error", json { { "reason", parsed.error().reason } })),
            FrameKind::Text });
    } else {
        handle(parsed.release_value());
    }
    // Handling the frame may itself have ended the session, for instance when an answer overflowed
    // the write queue.
    if (!m_closing)
        read_next();
}

void WebsocketSession::reply(PhoenixMessage const& message, std::string_view status, json response)
{
    // The ref is what a client matches an answer to; a message without one gets none, not even an
    // error.
    if (message.ref.is_null())
        return;
    enqueue({ std::make_shared<std::string const>(serialize_reply(m_version, message.join_ref, message.ref, message.topic, status, std::move(response))), FrameKind::Text });
}

void WebsocketSession::push(std::string const& topic, std::string_view event, json payload)
{
    // The join ref comes from m_channels, so a push to a topic that is not joined carries null.
    json join_ref;
    if (auto it = m_channels.find(topic); it != m_channels.end())
        join_ref = it->second->join_ref;
    PhoenixMessage message { join_ref, json(), topic, std::string(event), std::move(payload) };
    enqueue({ std::make_shared<std::string const>(serialize(message, m_version)), FrameKind::Text });
}

void WebsocketSession::handle(PhoenixMessage message)
{
    if (message.topic == "phoenix") {
        if (message.event == "heartbeat")
            reply(message, "ok");
        else
            reply(message, "error", { { "reason", "unknown event: " + message.event } });
        return;
    }
    // Handled before the lookup, since a topic being joined for the first time is not in
    // m_channels yet.
    if (message.event == "phx_join") {
        join(std::move(message));
        return;
    }
    auto it = m_channels.find(message.topic);
    if (it == m_channels.end()) {
        reply(message, "error", { { "reason", "unmatched topic" } });
        return;
    }
    // Copying the pointer keeps the state alive for the handlers below: they take it by reference,
    // and some replace or erase the map entry while still using it.
    auto channel = it->second;
    if (message.event == "phx_leave") {
        reply(message, "ok");
        leave_channel(message.topic);
    } else if (message.event == "access_token") {
        refresh_token(*channel, message);
    } else if (message.event == "broadcast") {
        receive_broadcast(*channel, message);
    } else if (message.event == "presence") {
        receive_presence(*channel, message);
    } else {
        reply(message, "error", { { "reason", "unknown event: " + message.event } });
    }
}

void WebsocketSession::join(PhoenixMessage message)
{
    // A client that sends no join_ref is known by its ref instead; finish_join stores it and later
    // pushes carry it.
    if (message.join_ref.is_null())
        message.join_ref = message.ref;
    // Checked before the old channel is touched, so a join refused for its rate leaves an existing
    // channel on that topic joined. The refusals further down come after the old one is gone.
    if (!m_join_rate.try_join()) {
        reply(message, "error", { { "reason", JoinError { JoinRefusal::TooManyJoins, {} }.reason() } });
        return;
    }
    if (auto it = m_channels.find(message.topic); it != m_channels.end()) {
        // A second join of a joined topic replaces the first, as a rejoin does.
        push(message.topic, "phx_close", json::object());
    }
    leave_channel(message.topic);
    // Joins still waiting for the database count too, so 3 joined and 2 pending give 5. The
    // topic's own earlier entry was removed just above and does not count against a rejoin.
    auto planned = plan_join(message.topic, message.payload, m_socket_token, m_core->verify_token, m_channels.size() + m_pending_joins.size());
    if (planned.is_error()) {
        reply(message, "error", { { "reason", planned.error().reason() } });
        return;
    }
    auto channel = std::make_shared<ChannelState>(planned.release_value());
    if (auto user = channel->subject.user_id(); user && channel->is_private == PrivateChannel::Yes && !m_slot->bind_to_user(*user)) {
        reply(message, "error", { { "reason", JoinError { JoinRefusal::TooManySockets, {} }.reason() } });
        return;
    }
    // Public channels without database changes need no authorization query and are joined at once.
    if (channel->is_private == PrivateChannel::No && channel->changes.empty()) {
        finish_join(message, channel);
        return;
    }
    // The join ref serves as a ticket. If a topic is joined with ref "1" and again with "2" before
    // the first answer, the entry holds "2" and the result for "1" is ignored.
    m_pending_joins[message.topic] = message.join_ref;
    // Copied because message is moved into the callback within the same call, where the order of
    // evaluating arguments is not fixed.
    auto topic = message.topic;
    m_core->join_checks.submit(m_socket_id, topic, [weak = weak_from_this(), message = std::move(message), channel]() mutable {
        // The check runs away from the strand, so it must not touch the session's maps or queue.
        // The weak pointer lets the session go while the check is still waiting.
        auto self = weak.lock();
        if (!self)
            return;
        auto refused = self->m_core->guards.authorize(*channel);
        net::post(self->m_strand, [self, message = std::move(message), channel, refused = std::move(refused)]() {
            auto pending = self->m_pending_joins.find(message.topic);
            if (pending == self->m_pending_joins.end() || pending->second != message.join_ref)
                return; // left or joined again meanwhile
            self->m_pending_joins.erase(pending);
            if (self->m_closing)
                return;
            if (refused.is_error()) {
                self->reply(message, "error", { { "reason", refused.error().reason() } });
                return;
            }
            self->finish_join(message, channel);
        });
    });
}

void WebsocketSession::finish_join(PhoenixMessage const& message, std::shared_ptr<ChannelState> channel)
{
    // A fresh id for each join tells this membership from an earlier one on the same topic, both
    // in the hub and when a late reauthorization returns.
    channel->owner_id = m_core->next_owner_id.fetch_add(1);
    channel->join_ref = message.join_ref;
    if (channel->presence_key.empty())
        channel->presence_key = random_presence_key();
    m_channels[channel->topic] = channel;
    // Joined before the reply is queued. Frames that reach send in the meantime wait on the strand
    // until this method is done, so the reply still goes out ahead of them.
    m_core->hub.join(shared_from_this(), channel);

    json bindings = json::array();
    for (auto const& subscription : channel->changes) {
        // Echoes the client's own configuration with the id added: {"event":"INSERT"} with id 7
        // becomes {"event":"INSERT","id":7}.
        json binding = subscription.config;
        binding["id"] = subscription.id;
        bindings.push_back(std::move(binding));
    }
    reply(message, "ok", { { "postgres_changes", std::move(bindings) } });
    if (channel->presence_enabled)
        push(channel->topic, "presence_state", m_core->hub.presence_state(channel->topic));
    if (!channel->changes.empty()) {
        push(channel->topic, "system",
            { { "message", "Subscribed to PostgreSQL" }, { "status", "ok" }, { "extension", "postgres_changes" }, { "channel", channel->sub_topic() } });
    }
}

// Does nothing for a topic that is neither pending nor joined, so join can call it
// unconditionally. The topic must not refer to the map's own key, because it is used after the
// erase.
void WebsocketSession::leave_channel(std::string const& topic)
{
    if (m_pending_joins.erase(topic))
        m_core->join_checks.cancel(m_socket_id, topic);
    auto it = m_channels.find(topic);
    if (it == m_channels.end())
        return;
    // Read before the erase, which invalidates the iterator and may free the state.
    auto owner = it->second->owner_id;
    m_channels.erase(it);
    m_core->hub.leave(topic, owner);
}

void WebsocketSession::close_channel(std::string const& topic, std::string const& reason)
{
    auto it = m_channels.find(topic);
    if (it == m_channels.end())
        return;
    // Both pushes look up the channel's join ref, so they must come before leave_channel removes
    // it.
    push(topic, "system", { { "message", reason }, { "status", "error" }, { "extension", "system" }, { "channel", it->second->sub_topic() } });
    push(topic, "phx_close", json::object());
    leave_channel(topic);
}

// A missing or non-string token only gets an error reply, but one that fails verification closes
// the channel. The new token must name the same user and role, since everything granted at the
// join was granted to them.
void WebsocketSession::refresh_token(ChannelState const& channel, PhoenixMessage const& message)
{
    auto token = message.payload.find("access_token");
    if (token == message.payload.end() || !token->is_string()) {
        reply(message, "error", { { "reason", "access_token must be a string" } });
        return;
    }
    auto verified = m_core->verify_token(token->get<std::string>());
    if (verified.is_error()) {
        close_channel(channel.topic, verified.error().reason());
        return;
    }
    auto subject = verified.release_value();
    if (subject.user_id() != channel.subject.user_id() || subject.role != channel.subject.role) {
        close_channel(channel.topic, "Invalid token: the new token belongs to another user");
        return;
    }
    if (channel.is_private == PrivateChannel::Yes) {
        reauthorize(channel, std::move(subject), message);
        return;
    }
    // The hub was given the old state, so a changed copy is put in the map and handed to the hub
    // again. The copy keeps its owner_id and therefore counts as the same membership.
    auto renewed = std::make_shared<ChannelState>(channel);
    renewed->subject = std::move(subject);
    m_channels[channel.topic] = renewed;
    m_core->hub.join(shared_from_this(), renewed);
    reply(message, "ok");
}

void WebsocketSession::recheck_channels_of(std::string const& user_id)
{
    // Posted because the caller may be on another thread. The loop can iterate the map directly,
    // as reauthorize only submits work and changes no entry until a later task on the strand.
    net::post(m_strand, [self = shared_from_this(), user_id]() {
        for (auto const& [topic, channel] : self->m_channels)
            if (channel->is_private == PrivateChannel::Yes && channel->subject.user_id() == user_id)
                self->reauthorize(*channel, channel->subject, std::nullopt);
    });
}

// Copies the topic, owner and subject into the queued check, because the channel may be replaced
// or gone before it runs. The answer comes back through apply_reauthorization.
void WebsocketSession::reauthorize(ChannelState const& channel, Subject subject, std::optional<PhoenixMessage> refresh)
{
    // A refresh and a membership re-check of one channel may both be queued: they use different slots.
    std::string slot = (refresh ? "refresh " : "recheck ") + channel.topic;
    m_core->join_checks.submit(m_socket_id, slot,
        [weak = weak_from_this(), topic = channel.topic, owner = channel.owner_id, subject = std::move(subject), refresh = std::move(refresh)]() mutable {
            auto self = weak.lock();
            if (!self)
                return;
            // Drops the prefix up to the first colon: "realtime:room1" gives "room1". Without a
            // colon, find returns npos, adding 1 wraps to 0, and the whole topic is used.
            auto access = self->m_core->guards.channel_access(topic.substr(topic.find(':') + 1), subject);
            net::post(self->m_strand, [self, topic, owner, subject = std::move(subject), refresh = std::move(refresh), access = std::move(access)]() mutable {
                self->apply_reauthorization(topic, owner, std::move(subject), refresh, access);
            });
        });
}

void WebsocketSession::apply_reauthorization(std::string const& topic, uint64_t owner, Subject subject, std::optional<PhoenixMessage> const& refresh,
    Result<ChannelAccess, JoinError> const& access)
{
    auto it = m_channels.find(topic);
    // A rejoin of the topic has a new owner id, so an answer meant for the earlier membership
    // cannot change its rights or close it.
    if (it == m_channels.end() || it->second->owner_id != owner || m_closing)
        return; // left or joined again meanwhile
    if (access.is_error()) {
        // The database could not say: the channel stays as it was until the next check.
        if (refresh)
            reply(*refresh, "error", { { "reason", access.error().reason() } });
        return;
    }
    // Losing read access ends the channel for a refresh as well; the client then sees the close
    // messages instead of a reply to its token.
    if (!access.value().read) {
        close_channel(topic, JoinError { JoinRefusal::Unauthorized, it->second->sub_topic() }.reason());
        return;
    }
    auto renewed = std::make_shared<ChannelState>(*it->second);
    renewed->may_broadcast = access.value().broadcast;
    renewed->may_track = access.value().presence;
    // A re-check keeps the subject now in the channel rather than the one it was submitted with,
    // as a token refresh may have replaced it in between.
    if (refresh)
        renewed->subject = std::move(subject);
    m_channels[topic] = renewed;
    m_core->hub.join(shared_from_this(), renewed);
    if (refresh)
        reply(*refresh, "ok");
}

void WebsocketSession::check_expiry()
{
    auto now = std::chrono::system_clock::now();
    // Collected first because close_channel erases from the map being walked. A subject without an
    // expiry time is skipped.
    std::vector<std::string> expired;
    for (auto const& [topic, channel] : m_channels)
        if (channel->subject.expires_at && *channel->subject.expires_at <= now)
            expired.push_back(topic);
    for (auto const& topic : expired)
        close_channel(topic, "Token has expired");
    m_expiry_timer.expires_after(EXPIRY_CHECK_INTERVAL);
    // The waiting timer holds a reference to the session. Cancelling it runs the handler with an
    // error, which releases that reference; the m_closing test covers a wait that had already
    // completed by then.
    m_expiry_timer.async_wait([self = shared_from_this()](beast::error_code error) {
        if (!error && !self->m_closing)
            self->check_expiry();
    });
}

AllowanceOf WebsocketSession::allowance_of(ChannelState const& channel) const
{
    return { m_core->send_allowances, allowance_holder(channel.subject.user_id(), "socket " + std::to_string(m_socket_id)) };
}

void WebsocketSession::receive_broadcast(ChannelState const& channel, PhoenixMessage const& message)
{
    BroadcastOrigin origin { channel.sub_topic(), channel.is_private, channel.may_broadcast, channel.subject };
    auto accepted = accept_broadcast(origin, message.payload.value("event", json()), message.payload.value("payload", json::object()), allowance_of(channel));
    if (accepted.is_error()) {
        reply(message, "error", { { "reason", accepted.error().reason() } });
        return;
    }
    SharedPush shared(channel.topic, "broadcast", accepted.release_value());
    // The last argument is the owner to leave out. Unless the channel asked to hear itself, its
    // own id is passed: owner 12 sends and owner 12 is skipped.
    m_core->hub.broadcast(channel.topic, channel.is_private, shared, channel.broadcast_self ? std::nullopt : std::optional<uint64_t>(channel.owner_id));
    // Success is confirmed only on channels that asked for it, whereas the refusal above is
    // answered regardless of that setting.
    if (channel.broadcast_ack)
        reply(message, "ok");
}

void WebsocketSession::receive_presence(ChannelState const& channel, PhoenixMessage const& message)
{
    auto accepted = accept_presence(channel, message.payload, allowance_of(channel));
    if (accepted.is_error()) {
        reply(message, "error", { { "reason", accepted.error().reason() } });
        return;
    }
    // The hub is touched only from here on, so a refused message leaves the presence state as it
    // was.
    auto change = accepted.release_value();
    if (change.action == PresenceAction::Track)
        m_core->hub.track(channel, change.payload);
    else
        m_core->hub.untrack(channel);
    reply(message, "ok");
}

void WebsocketSession::send(OutgoingFrame frame)
{
    // Posting brings the frame onto the strand from whatever thread the caller is on, and holds
    // the session until it is queued.
    net::post(m_strand, [self = shared_from_this(), frame = std::move(frame)]() mutable { self->enqueue(std::move(frame)); });
}

// Must run on the strand, since it reads and changes the queue without a lock.
void WebsocketSession::enqueue(OutgoingFrame frame)
{
    if (m_closing)
        return;
    // The frame being written still counts, as it leaves the queue only when its write completes.
    // The byte limit is 33,554,432: with 33,554,000 queued, a 500-byte frame would make 33,554,500
    // and drops the socket.
    if (m_queue.size() >= MAX_QUEUED_FRAMES || m_queued_bytes + frame.bytes->size() > MAX_QUEUED_BYTES) {
        // Too slow to keep up: drop the socket; the client reconnects and resubscribes.
        stop_reading_and_writing();
        beast::error_code ignored;
        // Closing the socket makes the outstanding read and write finish with errors, so their
        // handlers release the session.
        beast::get_lowest_layer(m_ws).socket().close(ignored);
        return;
    }
    m_queued_bytes += frame.bytes->size();
    m_queue.push_back(std::move(frame));
    // Beast permits one write at a time on a stream. While one is running, its completion handler
    // picks up the new frame.
    if (!m_writing)
        write_next();
}

// Needs a non-empty queue and no write in progress. The front frame stays queued during the write
// because the buffer points into its bytes; frames added at the back do not move it.
void WebsocketSession::write_next()
{
    m_writing = true;
    auto const& frame = m_queue.front();
    m_ws.text(frame.kind == FrameKind::Text);
    m_ws.async_write(net::buffer(*frame.bytes), net::bind_executor(m_strand, [self = shared_from_this()](beast::error_code error, size_t) {
        // Subtract the size while the frame is still at the front, so that m_queued_bytes keeps
        // matching the queue.
        self->m_queued_bytes -= self->m_queue.front().bytes->size();
        self->m_queue.pop_front();
        // The frames left cannot be delivered any more, so they are freed now and the counters
        // return to zero.
        if (error) {
            self->stop_reading_and_writing();
            self->m_queue.clear();
            self->m_queued_bytes = 0;
            self->m_writing = false;
            return;
        }
        if (self->m_queue.empty())
            self->m_writing = false;
        else
            self->write_next();
    }));
}

// Ends the TCP connection directly, without a websocket closing handshake. Posting lets any thread
// call it.
void WebsocketSession::close()
{
    net::post(m_strand, [self = shared_from_this()]() {
        self->stop_reading_and_writing();
        beast::error_code ignored;
        beast::get_lowest_layer(self->m_ws).socket().close(ignored);
    });
}

// Leaves the socket itself open; callers that want it closed do that next. It may run more than
// once for a session, for example when a forced close is followed by the failing read.
void WebsocketSession::stop_reading_and_writing()
{
    // From here enqueue discards frames, on_read starts no further read, and results still coming
    // back from the database are ignored.
    m_closing = true;
    m_expiry_timer.cancel();
    // Nobody is left to answer: the database need not check what this socket queued.
    m_core->join_checks.drop(m_socket_id);
}

}
