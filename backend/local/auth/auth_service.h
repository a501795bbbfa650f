#pragma once

#include "server/backend_context.h"
#include "server/service.h"

#include <chrono>

namespace kivoro::backend {

struct AuthSettings {
    std::chrono::seconds access_token_lifetime { 3600 };
    std::chrono::seconds code_lifetime { 3600 };
    std::chrono::seconds code_resend_interval { 60 };
    int code_attempts { 5 };
    // A rotated refresh token still works this long (two tabs refreshing at once); later reuse revokes the session.
    std::chrono::seconds refresh_reuse_interval { 10 };
    size_t minimum_password_length { 6 };
};

// `/auth/v1`: accounts, password and one-time-code sign-in, sessions with rotating refresh tokens.
class AuthService final : public Service {
public:
    AuthService(BackendContext const& context, AuthSettings settings = {})
        : m_context(context)
        , m_settings(settings)
    {
    }
    HttpResponse handle(HttpRequest const&, std::string_view path) override;

private:
    BackendContext const& m_context;
    AuthSettings m_settings;
};

}
