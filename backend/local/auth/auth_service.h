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
    // Failed password sign-ins: per (client, address) against one client guessing one account, and a looser one per
    // address against guesses from many clients, so that a stranger's guesses lock the owner out later if at all.
    // Never per client alone: every local client is 127.0.0.1, and a spray at other accounts must not refuse anyone's
    // right password. Every guess costs one Argon2 check.
    size_t password_failures_per_address { 50 };
    std::chrono::seconds password_failure_window_per_address { 900 };
    size_t password_failures_per_client_and_address { 10 };
    std::chrono::seconds password_failure_window_per_client_and_address { 900 };
    // New accounts per client, as the hosted auth service limits them (30 sign-ups and sign-ins per 5 minutes).
    size_t sign_ups_per_client { 30 };
    std::chrono::seconds sign_up_window { 300 };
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
            .passwords_by_client_and_address { settings.password_failures_per_client_and_address, settings.password_failure_window_per_client_and_address },
            .sign_ups_by_client { settings.sign_ups_per_client, settings.sign_up_window },
        }
    {
    }
    HttpResponse handle(HttpRequest const& request, std::string_view path) override { return handle_from(request, path, {}); }
    HttpResponse handle_from(HttpRequest const&, std::string_view path, std::string_view peer) override;

    // Failures remembered between requests.
    struct Limits {
        AttemptLimiter codes_by_address;
        AttemptLimiter passwords_by_address;
        AttemptLimiter passwords_by_client_and_address;
        AttemptLimiter sign_ups_by_client; // counts every sign-up, not only failed ones
    };

private:
    BackendContext const& m_context;
    AuthSettings m_settings;
    Limits m_limits;
};

}
