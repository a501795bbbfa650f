#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace kivoro::backend {

// TURN REST credentials as coturn's `use-auth-secret` checks them: the user name is
// "<expiry unix seconds>:<label>", the password base64(HMAC-SHA1(shared secret, user name)).
struct RelayCredential {
    std::string username;
    std::string credential;
};

RelayCredential mint_relay_credential(std::string_view shared_secret, std::chrono::system_clock::time_point expires, std::string_view label);

std::string relay_password_for(std::string_view shared_secret, std::string_view username);

}
