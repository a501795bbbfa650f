#pragma once

#include "channel_state.h"
#include "util/result.h"

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace kivoro::backend::realtime {

// Every reason a join (or a later token refresh) is refused, named in one place.
enum class JoinRefusal {
    MalformedConfig,
    InvalidToken,
    ExpiredToken,
    TooManyChannels,
    TooManyJoins,
    TooManySockets,
    PrivateTopicJoinedPublicly,
    Unauthorized,
    UnknownTable,
    DatabaseUnavailable,
};

struct JoinError {
    JoinRefusal refusal;
    std::string detail;

    std::string reason() const;
};

constexpr size_t MAX_CHANNELS_PER_SOCKET = 100;
// A page keeps one socket; tabs, windows and reconnects a few more.
constexpr size_t MAX_SOCKETS_PER_USER = 100;

using TokenVerifier = std::function<Result<Subject, JoinError>(std::string const& token)>;

// The guards that need no database: config shape, token, limits, topic privacy.
// The returned channel still needs `authorize` (policies, published tables)
// before it may be registered.
[[nodiscard]] Result<ChannelState, JoinError> plan_join(std::string const& topic, nlohmann::json const& payload,
    std::string const& socket_token, TokenVerifier const&, size_t joined_channels);

// Topics of the channels the realtime authorization policies govern; joining
// one without `private: true` would skip them.
[[nodiscard]] bool is_private_topic(std::string const& sub_topic);

}
