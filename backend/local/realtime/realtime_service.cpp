/*
 * Connects the outside world to the shared realtime core: it admits websocket upgrades, answers
 * HTTP broadcasts, and starts and stops the change feed. An accepted upgrade becomes a session
 * that shares the core and runs on its own from there. An HTTP broadcast is authenticated, has its
 * messages checked one by one, and then reaches subscribers through the same hub the sockets are
 * joined to. Both paths answer a refusal with a JSON error.
 */
#include "realtime_service.h"

#include "auth/request_identity.h"
#include "broadcast_handler.h"
#include "change_feed.h"
#include "realtime_core.h"
#include "server/http_types.h"
#include "server/json_body.h"
#include "server/query_string.h"
#include "websocket_session.h"

#include <boost/beast/http/write.hpp>

namespace kivoro::backend {

namespace beast = boost::beast;
using namespace realtime;
using nlohmann::json;

namespace {

// The returned function keeps a reference to the context, which must therefore outlive the core
// that stores it. Identity errors other than an expired token all become InvalidToken.
TokenVerifier token_verifier(BackendContext const& context)
{
    return [&context](std::string const& token) -> Result<Subject, JoinError> {
        auto identity = identify_token(token, context);
        if (identity.is_error()) {
            auto const& error = identity.error();
            auto refusal = error.kind == IdentityErrorKind::ExpiredToken ? JoinRefusal::ExpiredToken : JoinRefusal::InvalidToken;
            return JoinError { refusal, error.message };
        }
        auto const& value = identity.value();
        Subject subject { value.role, value.claims, std::nullopt };
        // A missing or non-numeric exp leaves expires_at empty. Fractions are cut off:
        // 1700000000.9 becomes 1700000000.
        if (auto exp = value.claims.find("exp"); exp != value.claims.end() && exp->is_number())
            subject.expires_at = std::chrono::system_clock::time_point(std::chrono::seconds(exp->get<int64_t>()));
        return subject;
    };
}

HttpResponse error_response(http::status status, std::string const& message)
{
    return json_response(status, json { { "error", message }, { "message", message } });
}

http::status broadcast_refusal_status(BroadcastRefusal refusal)
{
    // Refusals about rights share the 403 below. Without a default, a compiler can warn when a new
    // refusal is left out.
    switch (refusal) {
    case BroadcastRefusal::NoEventName:
        return http::status::bad_request;
    case BroadcastRefusal::TooLarge:
        return http::status::payload_too_large;
    case BroadcastRefusal::TooFast:
        return http::status::too_many_requests;
    case BroadcastRefusal::PrivateTopicSentPublicly:
    case BroadcastRefusal::NotAllowed:
    case BroadcastRefusal::ForeignSender:
        break;
    }
    return http::status::forbidden;
}

}

// The feed is built on the core's hub, so m_core has to be initialised first; the order of the
// members in the class ensures that.
RealtimeService::RealtimeService(boost::asio::io_context& io, BackendContext const& context)
    : m_io(io)
    , m_context(context)
    , m_core(std::make_shared<RealtimeCore>(context.publishable_key, token_verifier(context), context.pool))
    , m_feed(std::make_unique<ChangeFeed>(context.conninfo, m_core->hub))
{
}

RealtimeService::~RealtimeService()
{
    // After an explicit stop() this runs it a second time, so stopping must stay repeatable.
    stop();
}

std::shared_ptr<RealtimeService> RealtimeService::create(boost::asio::io_context& io, BackendContext const& context)
{
    return std::shared_ptr<RealtimeService>(new RealtimeService(io, context));
}

void RealtimeService::start()
{
    m_feed->start();
}

void RealtimeService::stop()
{
    m_feed->stop();
    // Strong references are collected under the lock and closed after it, so whatever close()
    // reaches may take sessions_mutex itself.
    std::vector<std::shared_ptr<WebsocketSession>> open;
    {
        std::lock_guard lock(m_core->sessions_mutex);
        for (auto const& [raw, weak] : m_core->sessions)
            if (auto session = weak.lock())
                open.push_back(std::move(session));
    }
    for (auto const& session : open)
        session->close();
}

void RealtimeService::accept_websocket(beast::tcp_stream stream, http::request<http::string_body> request, std::shared_ptr<ConnectionLimits::Slot> slot)
{
    auto target = split_target(std::string_view(request.target().data(), request.target().size()));
    // Answers synchronously and ends the connection. prepare_payload() comes after the body is set
    // because it derives the content length from it. A failed write is ignored, as the socket is
    // shut down either way.
    auto refuse = [&](http::status status, std::string const& message) {
        auto response = error_response(status, message);
        response.version(request.version());
        response.keep_alive(false);
        response.prepare_payload();
        beast::error_code ignored;
        http::write(stream, response, ignored);
        stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    };

    if (!beast::websocket::is_upgrade(request))
        return refuse(http::status::bad_request, "Expected a websocket upgrade");
    // The query comes first because browser scripts can't set their own headers on a websocket
    // request.
    auto api_key = query_parameter(target.query, "apikey");
    if (api_key.empty())
        api_key = header_value(request, "apikey");
    if (api_key.empty())
        return refuse(http::status::unauthorized, "No API key found in request");
    if (api_key != m_context.publishable_key && api_key != m_context.service_role_key)
        return refuse(http::status::unauthorized, "Invalid API key");

    // A client that names no version gets V1.
    auto vsn = query_parameter(target.query, "vsn");
    ProtocolVersion version;
    if (vsn.empty() || vsn == "1.0.0")
        version = ProtocolVersion::V1;
    else if (vsn == "2.0.0")
        version = ProtocolVersion::V2;
    else
        return refuse(http::status::bad_request, "Unsupported protocol version " + vsn + " (1.0.0 or 2.0.0)");

    // Without an access token, the API key itself serves as the socket's token.
    auto socket_token = query_parameter(target.query, "access_token");
    if (socket_token.empty())
        socket_token = api_key;
    // The stream is moved away here, so refuse, which captures it by reference, must not be called
    // from this point on.
    auto session = std::make_shared<WebsocketSession>(m_core, m_io, std::move(stream), version, std::move(socket_token), std::move(slot));
    session->start(std::move(request));
}

http::response<http::string_body> RealtimeService::handle_broadcast(http::request<http::string_body> const& request)
{
    if (request.method() != http::verb::post)
        return error_response(http::status::method_not_allowed, "Use POST");
    auto identity = identify(request, m_context);
    if (identity.is_error())
        return error_response(http::status::unauthorized, identity.error().message);
    // The bearer token wins; without one, the API key is verified in its place.
    auto token = bearer_token(request);
    if (token.empty())
        token = header_value(request, "apikey");
    auto verified = m_core->verify_token(token);
    if (verified.is_error())
        return error_response(http::status::unauthorized, verified.error().reason());
    auto const& subject = verified.value();
    // A user's requests draw on one allowance however many they send at once; callers without a
    // user id share one per role.
    AllowanceOf allowance { m_core->send_allowances, allowance_holder(subject.user_id(), "role " + subject.role) };

    auto parsed = parse_json_body(request.body());
    if (parsed.is_error() && parsed.error() == JsonBodyError::TooDeep)
        return error_response(http::status::bad_request, "Body is nested too deeply");
    // Other parse errors become null and fail the shape check below, so they get the message
    // describing the expected body.
    json body = parsed.is_error() ? json() : parsed.release_value();
    if (!body.is_object() || !body.contains("messages") || !body["messages"].is_array())
        return error_response(http::status::bad_request, "Body must be {\"messages\": [{\"topic\", \"event\", \"payload\", \"private\"}]}");
    // Checked before the loop, since each private message in it can cost an access lookup: 100
    // pass, 101 are refused.
    if (body["messages"].size() > 100)
        return error_response(http::status::bad_request, "At most 100 messages per request");

    struct Outgoing {
        std::string topic;
        PrivateChannel privacy;
        json payload;
    };
    std::vector<Outgoing> outgoing;
    for (auto const& message : body["messages"]) {
        if (!message.is_object() || !message.contains("topic") || !message["topic"].is_string())
            return error_response(http::status::bad_request, "Each message needs a topic and an event");
        if (message.contains("private") && !message["private"].is_null() && !message["private"].is_boolean())
            return error_response(http::status::bad_request, "private must be a boolean");
        std::string sub_topic = message["topic"].get<std::string>();
        // "realtime:room" and "room" both become "room" for the checks; the 9 is the length of the
        // prefix, which is put back for the hub.
        if (sub_topic.starts_with("realtime:"))
            sub_topic = sub_topic.substr(9);
        // A missing or null value means public, because null doesn't equal true.
        auto privacy = message.value("private", json(false)) == true ? PrivateChannel::Yes : PrivateChannel::No;
        bool may_broadcast = true;
        if (privacy == PrivateChannel::Yes) {
            // Only private messages need this lookup. If it fails, the whole request ends with 503
            // and nothing has been delivered yet.
            auto access = m_core->guards.channel_access(sub_topic, subject);
            if (access.is_error())
                return error_response(http::status::service_unavailable, access.error().reason());
            may_broadcast = access.value().broadcast;
        }
        auto accepted = accept_broadcast({ sub_topic, privacy, may_broadcast, subject }, message.value("event", json()),
            message.value("payload", json::object()), allowance);
        if (accepted.is_error())
            return error_response(broadcast_refusal_status(accepted.error().refusal), accepted.error().reason());
        outgoing.push_back(Outgoing { "realtime:" + sub_topic, privacy, accepted.release_value() });
    }
    // Checked all first: a request is delivered whole or not at all.
    for (auto& message : outgoing) {
        // No owner is excluded, since an HTTP sender has no channel of its own here; the sender's
        // joined sockets receive the message too. A topic nobody has joined is passed over
        // silently, and the answer is still 202.
        SharedPush push(message.topic, "broadcast", std::move(message.payload));
        m_core->hub.broadcast(message.topic, message.privacy, push, std::nullopt);
    }
    return empty_response(http::status::accepted);
}

}
