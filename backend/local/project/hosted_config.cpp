/*
 * Reads the sign-in settings out of a TOML config file into an AuthSettings, so that the local
 * backend runs with the values set for the hosted project. read_hosted_auth_settings parses the
 * file, checks the switches this backend depends on, then fetches the values through a Reader,
 * which rejects a missing or out-of-range key instead of substituting a default. The mail
 * templates come last, from a subject in the config and a body file it points to. The first
 * failure ends the read with an Error that names the file concerned.
 */
#include "project/hosted_config.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <toml++/toml.h>

namespace kivoro::backend {

// Adds up number-and-unit pairs from left to right, consuming the text as it goes: "1m30s" gives
// 60000 + 30000 = 90000 ms. Units may repeat or come in any order, and a number without a unit
// fails.
Result<std::chrono::milliseconds> parse_duration(std::string_view text)
{
    if (text.empty())
        return Error { "empty duration" };
    std::chrono::milliseconds total { 0 };
    while (!text.empty()) {
        size_t digits = 0;
        int64_t number = 0;
        // At most nine digits are taken, so even 999999999h, about 3.6e15 ms, fits in 64 bits; a
        // tenth digit then stands where a unit is expected and is rejected.
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9' && digits < 9)
            number = number * 10 + (text[digits++] - '0');
        if (digits == 0)
            return Error { "\"" + std::string(text) + "\" is not a duration like 60s or 1m30s" };
        text.remove_prefix(digits);
        // Tested before "m", or 500ms would be read as 500 minutes followed by a stray s.
        if (text.starts_with("ms")) {
            total += std::chrono::milliseconds(number);
            text.remove_prefix(2);
        } else if (text.starts_with("h") || text.starts_with("m") || text.starts_with("s")) {
            int64_t unit = text[0] == 'h' ? 3600 : text[0] == 'm' ? 60 : 1;
            total += std::chrono::seconds(number * unit);
            text.remove_prefix(1);
        } else {
            return Error { "a duration needs a unit (h, m, s or ms) after each number" };
        }
    }
    return total;
}

namespace {

// Typed lookups by dotted key that turn a missing or unsuitable value into an Error. It refers to
// the table without owning it, so the table must outlive it.
struct Reader {
    toml::table const& table;
    std::string file;

    Error missing(std::string_view key, std::string_view what) const
    {
        return Error { file + ": " + std::string(key) + " must be " + std::string(what) };
    }
    Result<int64_t> integer(std::string_view key, int64_t low, int64_t high) const
    {
        auto value = table.at_path(key).value<int64_t>();
        if (!value || *value < low || *value > high)
            return missing(key, "a whole number from " + std::to_string(low) + " to " + std::to_string(high));
        return *value;
    }
    Result<bool> flag(std::string_view key) const
    {
        auto value = table.at_path(key).value<bool>();
        if (!value)
            return missing(key, "true or false");
        return *value;
    }
    Result<std::string> text(std::string_view key) const
    {
        auto value = table.at_path(key).value<std::string>();
        if (!value || value->empty())
            return missing(key, "a non-empty string");
        return *value;
    }
    Result<void> require(std::string_view key, bool wanted, std::string_view why) const
    {
        // An absent switch already fails in flag(), so the config has to state it outright; no
        // default is assumed, even if it would match.
        if (TRY(flag(key)) != wanted)
            return Error { file + ": " + std::string(key) + " must be " + (wanted ? "true" : "false") + ": " + std::string(why) };
        return {};
    }
};

Result<std::string> read_whole(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Error { "cannot read " + path.string() };
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The code e-mail: subject and body of the magic-link template, which the platform sends for every code
// while confirmations are off. The confirmation template must say the same, or turning them on would
// change the e-mail on the hosted project only.
Result<AuthSettings::CodeMail> read_code_mail(Reader const& config, std::filesystem::path const& project_root)
{
    auto subject = TRY(config.text("auth.email.template.magic_link.subject"));
    auto content_path = TRY(config.text("auth.email.template.magic_link.content_path"));
    // The paths are compared as written, so two spellings of the same file count as different.
    if (TRY(config.text("auth.email.template.confirmation.subject")) != subject
        || TRY(config.text("auth.email.template.confirmation.content_path")) != content_path)
        return Error { config.file + ": auth.email.template.confirmation must have the subject and content_path of magic_link" };
    // Relative to the folder that holds supabase/, as the platform's tool reads it.
    auto body_file = (project_root / content_path).lexically_normal();
    auto body = TRY(read_whole(body_file));
    auto subject_template = MailTemplate::parse(subject);
    if (subject_template.is_error())
        return Error { config.file + ": auth.email.template.magic_link.subject: " + subject_template.error().message };
    auto body_template = MailTemplate::parse(body);
    if (body_template.is_error())
        return Error { body_file.string() + ": " + body_template.error().message };
    return AuthSettings::CodeMail { subject_template.release_value(), body_template.release_value() };
}

}

Result<AuthSettings> read_hosted_auth_settings(std::filesystem::path const& config_file)
{
    toml::table table;
    // toml++ reports a file it cannot open the same way as bad syntax, so both end up in this
    // handler.
    try {
        table = toml::parse_file(config_file.string());
    } catch (toml::parse_error const& error) {
        std::ostringstream where;
        where << error.source().begin;
        return Error { config_file.string() + ": " + std::string(error.description()) + " at " + where.str() };
    }
    Reader config { table, config_file.string() };

    TRY(config.require("auth.enable_signup", true, "the sign-in screen creates accounts"));
    TRY(config.require("auth.email.enable_signup", true, "new addresses sign up by code"));
    TRY(config.require("auth.email.enable_confirmations", false, "sign-up must hand out a session at once"));

    AuthSettings settings;
    settings.access_token_lifetime = std::chrono::seconds(TRY(config.integer("auth.jwt_expiry", 1, 604800)));
    settings.refresh_reuse_interval = std::chrono::seconds(TRY(config.integer("auth.refresh_token_reuse_interval", 0, 86400)));
    settings.minimum_password_length = static_cast<size_t>(TRY(config.integer("auth.minimum_password_length", 6, 72)));
    settings.code_length = static_cast<int>(TRY(config.integer("auth.email.otp_length", 6, 10)));
    settings.code_lifetime = std::chrono::seconds(TRY(config.integer("auth.email.otp_expiry", 1, 86400)));
    // The value is text with units, so integer() cannot read it; 1500ms becomes 2 s below, while
    // 60s stays 60.
    auto resend = parse_duration(TRY(config.text("auth.email.max_frequency")));
    if (resend.is_error())
        return Error { config.file + ": auth.email.max_frequency: " + resend.error().message };
    // Whole seconds, rounded up: never resend sooner than the hosted project would.
    settings.code_resend_interval = std::chrono::ceil<std::chrono::seconds>(resend.value());
    settings.sign_ups_per_client = static_cast<size_t>(TRY(config.integer("auth.rate_limit.sign_in_sign_ups", 1, 100000)));
    // Made absolute first, since a bare relative name has no parent to climb to;
    // /p/supabase/config.toml gives /p, the folder that content_path starts from.
    settings.code_mail = TRY(read_code_mail(config, std::filesystem::absolute(config_file).parent_path().parent_path()));
    return settings;
}

}
