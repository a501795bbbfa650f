#pragma once

#include "channel_state.h"
#include "database_guards.h"
#include "join_rate_limit.h"
#include "outgoing_frame.h"
#include "phoenix_frame.h"
#include "send_allowance.h"
#include "server/connection_limits.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kivoro::backend::realtime {

struct RealtimeCore;

// Largest frame a client may send; a bigger one closes the socket (1009).
constexpr size_t MAX_FRAME_BYTES = 1 << 20;
// A socket that falls this far behind is dropped rather than buffered without bound.
constexpr size_t MAX_QUEUED_FRAMES = 4096;
constexpr size_t MAX_QUEUED_BYTES = 32u << 20;

// One websocket of one client: its joined channels and its write queue. All of
// its state lives on its strand; `send` may be called from any thread.
class WebsocketSession : public std::enable_shared_from_this<WebsocketSession> {
public:
    WebsocketSession(std::shared_ptr<RealtimeCore>, boost::asio::io_context&, boost::beast::tcp_stream, ProtocolVersion, std::string socket_token,
        std::shared_ptr<ConnectionLimits::Slot>);
    ~WebsocketSession();

    void start(boost::beast::http::request<boost::beast::http::string_body>);
    void send(OutgoingFrame);
    // The user lost a membership: their private channels on this socket are checked again.
    void recheck_channels_of(std::string const& user_id);
    void close();
    ProtocolVersion protocol_version() const { return m_version; }

private:
    void read_next();
    void on_read(boost::beast::error_code, size_t);
    void handle(PhoenixMessage);
    void enqueue(OutgoingFrame);
    void write_next();
    void reply(PhoenixMessage const&, std::string_view status, nlohmann::json response = nlohmann::json::object());
    void push(std::string const& topic, std::string_view event, nlohmann::json payload);

    void join(PhoenixMessage);
    void finish_join(PhoenixMessage const&, std::shared_ptr<ChannelState>);
    void leave_channel(std::string const& topic);
    void refresh_token(ChannelState const&, PhoenixMessage const&);
    // Asks the policies again (off the socket threads) and closes the channel when it may no longer be read.
    void reauthorize(ChannelState const&, Subject, std::optional<PhoenixMessage> refresh);
    void apply_reauthorization(std::string const& topic, uint64_t owner, Subject, std::optional<PhoenixMessage> const& refresh,
        Result<ChannelAccess, JoinError> const&);
    void close_channel(std::string const& topic, std::string const& reason);
    void receive_broadcast(ChannelState const&, PhoenixMessage const&);
    void receive_presence(ChannelState const&, PhoenixMessage const&);
    // The channel's user's allowance, shared with their other sockets; this socket's own without a user.
    AllowanceOf allowance_of(ChannelState const&) const;
    void check_expiry();
    void stop_reading_and_writing();

    std::shared_ptr<RealtimeCore> m_core;
    uint64_t m_socket_id;
    boost::beast::websocket::stream<boost::beast::tcp_stream> m_ws;
    boost::asio::strand<boost::asio::io_context::executor_type> m_strand;
    boost::asio::steady_timer m_expiry_timer;
    ProtocolVersion m_version;
    std::string m_socket_token;
    std::shared_ptr<ConnectionLimits::Slot> m_slot;
    boost::beast::flat_buffer m_buffer;

    std::map<std::string, std::shared_ptr<ChannelState const>> m_channels;
    std::map<std::string, nlohmann::json> m_pending_joins; // topic -> join ref awaiting the database
    JoinRateLimit m_join_rate;
    std::deque<OutgoingFrame> m_queue;
    size_t m_queued_bytes { 0 };
    bool m_writing { false };
    bool m_closing { false };
};

}
