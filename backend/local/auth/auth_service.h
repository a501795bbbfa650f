#pragma once

#include "auth/attempt_limiter.h"
#include "project/mail_template.h"
#include "server/backend_context.h"
#include "server/service.h"

#include <chrono>

namespace kivoro::backend {

// Defaults are the hosted project's; the local backend runs with the values of supabase/config.toml.
struct AuthSettings {
    std::chrono::seconds access_token_lifetime { 3600 };
    std::chrono::seconds code_lifetime { 3600 };
    std::chrono::seconds code_resend_interval { 60 };
    int code_attempts { 5 };              // wrong guesses one code survives
    // Wrong codes per address across codes: ten per quarter hour leaves a six-digit code about
    // a one-in-25,000 chance over its hour.
    size_t code_failures_per_address { 10 };
    std::chrono::seconds code_failure_window { 900 };
    // Failed password sign-ins: per address against guessing one account, per client against spraying many.
    size_t password_failures_per_address { 10 };
    std::chrono::seconds password_failure_window_per_address { 900 };
    size_t password_failures_per_client { 30 };
    std::chrono::seconds password_failure_window_per_client { 300 };
    // A rotated refresh token still works this long (two tabs refreshing at once); later reuse revokes the session.
    std::chrono::seconds refresh_reuse_interval { 10 };
    size_t minimum_password_length { 6 };
    int code_length { 6 }; // digits of a one-time code
    struct CodeMail {
        MailTemplate subject;
        MailTemplate body; // HTML
    } code_mail;
};

// `/auth/v1`: accounts, password and one-time-code sign-in, sessions with rotating refresh tokens.
class AuthService final : public Service {
public:
    AuthService(BackendContext const& context, AuthSettings settings = {})
        : m_context(context)
        , m_settings(settings)
        , m_limits {
            .codes_by_address { settings.code_failures_per_address, settings.code_failure_window },
            .passwords_by_address { settings.password_failures_per_address, settings.password_failure_window_per_address },
            .passwords_by_client { settings.password_failures_per_client, settings.password_failure_window_per_client },
        }
    {
    }
    HttpResponse handle(HttpRequest const& request, std::string_view path) override { return handle_from(request, path, {}); }
    HttpResponse handle_from(HttpRequest const&, std::string_view path, std::string_view peer) override;

    // Failures remembered between requests.
    struct Limits {
        AttemptLimiter codes_by_address;
        AttemptLimiter passwords_by_address;
        AttemptLimiter passwords_by_client;
    };

private:
    BackendContext const& m_context;
    AuthSettings m_settings;
    Limits m_limits;
};

}
