/*
 * Answers the HTTP requests for local accounts: sign-up, password sign-in, mailed one-time codes,
 * token refresh, the current user and logout. handle_from passes a request to route, which checks
 * the API key and picks a flow. The flow validates its input, works in a database transaction and
 * returns JSON, or an AuthError that render turns into a response. Flows that sign a user in end
 * in SessionIssuer, which stores the session and refresh token and signs the access token. Writes
 * count only once the transaction is committed, so where a flow commits decides what a failed
 * request leaves behind. The attempt limiters outlive requests; Flows does not.
 */
#include "auth/auth_service.h"

#include "auth/jwt.h"
#include "auth/mailbox.h"
#include "auth/password_hash.h"
#include "auth/request_identity.h"
#include "db/pg_pool.h"
#include "server/json_body.h"
#include "server/query_string.h"

#include <sodium.h>

namespace kivoro::backend {

namespace {

// The error body auth clients read: {code, error_code, msg}.
struct AuthError {
    // Serves as the HTTP status and as the code field of the body.
    int status;
    std::string error_code;
    std::string msg;
    // Further top-level keys for the body. It has to be an object, because render merges it in
    // with update.
    nlohmann::json extra = nlohmann::json::object();
};

HttpResponse render(AuthError const& error)
{
    nlohmann::json body = { { "code", error.status }, { "error_code", error.error_code }, { "msg", error.msg } };
    // Merged last, so a key in extra replaces a standard one of the same name.
    body.update(error.extra);
    return json_response(static_cast<http::status>(error.status), body);
}

}
}

// Lets TRY on a database call return from a function whose error type is AuthError. A
// specialisation of a kivoro template cannot be written inside kivoro::backend, hence the closed
// and reopened namespaces, and it has to come before the first TRY that needs it.
template<>
struct kivoro::ErrorConversion<kivoro::backend::AuthError, kivoro::backend::DbError> {
    static kivoro::backend::AuthError convert(kivoro::backend::DbError const& error)
    {
        return { 500, "unexpected_failure", "Database error: " + error.message };
    }
};

namespace kivoro::backend {
namespace {

// One answer for a wrong, expired, used-up or unknown code, so the caller cannot tell these cases
// apart.
AuthError invalid_code() { return { 403, "otp_expired", "Token has expired or is invalid" }; }

AuthError weak_password(size_t minimum)
{
    return { 422, "weak_password", "Password should be at least " + std::to_string(minimum) + " characters.",
        { { "weak_password", { { "reasons", { "length" } } } } } };
}

// Accepts objects only, since the flows look up their fields by name. A body such as [1,2] parses
// but is turned into the same error as broken JSON; too deep nesting gets its own message.
Result<nlohmann::json, AuthError> json_body(HttpRequest const& request)
{
    auto body = parse_json_body(request.body());
    if (!body.is_error() && !body.value().is_object())
        body = JsonBodyError::Invalid;
    if (body.is_error())
        return AuthError { 400, "bad_json",
            body.error() == JsonBodyError::TooDeep ? "Request body is nested more than " + std::to_string(MAX_JSON_BODY_DEPTH) + " levels deep"
                                                   : "Could not parse request body as JSON" };
    return body.release_value();
}

// A missing field, a null and a value of another type all come back as an empty string, so callers
// cannot tell them apart. A code sent as the number 123456 reads as empty, not as "123456".
std::string string_field(nlohmann::json const& body, char const* name)
{
    auto it = body.find(name);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Result<std::string, AuthError> normalised_email(nlohmann::json const& body)
{
    auto email = string_field(body, "email");
    auto first = email.find_first_not_of(" \t");
    auto last = email.find_last_not_of(" \t");
    email = first == std::string::npos ? std::string() : email.substr(first, last - first + 1);
    for (auto& c : email)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Needs exactly one @ that is not the first character, a dot somewhere after it but not at the
    // end, at most 254 bytes, and no whitespace or control characters inside. This checks the form
    // only, not whether the mailbox exists.
    auto at = email.find('@');
    bool valid = !email.empty() && email.size() <= 254 && at != std::string::npos && at > 0 && at == email.rfind('@')
        && email.find('.', at) != std::string::npos && email.back() != '.'
        && std::none_of(email.begin(), email.end(), [](char c) { return std::iscntrl(static_cast<unsigned char>(c)) || std::isspace(static_cast<unsigned char>(c)); });
    // Tested before valid, which is also false for an empty address, so that a missing email gets
    // its own message.
    if (email.empty())
        return AuthError { 400, "validation_failed", "An email address is required" };
    if (!valid)
        return AuthError { 400, "validation_failed", "Unable to validate email address: invalid format" };
    return email;
}

// An absent or null data field becomes an empty object, so callers can store or merge the result
// without a special case.
Result<nlohmann::json, AuthError> metadata_field(nlohmann::json const& body)
{
    auto it = body.find("data");
    if (it == body.end() || it->is_null())
        return nlohmann::json::object();
    if (!it->is_object())
        return AuthError { 400, "validation_failed", "data must be a JSON object" };
    return *it;
}

// 32 random bytes give 43 base64url characters without padding, which fit in JSON and URLs without
// escaping.
std::string random_token()
{
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    return base64url_encode(std::string_view(reinterpret_cast<char*>(bytes), sizeof bytes));
}

// Uses the wall clock, since iat and exp are seconds since the Unix epoch.
long long unix_now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// An SQL expression, not a whole query: the statement around it has to name auth.users as u. The
// cast to text makes the result one column that load_user can parse.
constexpr char const* USER_JSON = R"(json_build_object(
  'id', u.id, 'aud', 'authenticated', 'role', 'authenticated', 'email', u.email, 'phone', '',
  'email_confirmed_at', u.email_confirmed_at, 'confirmed_at', u.email_confirmed_at, 'last_sign_in_at', u.last_sign_in_at,
  'app_metadata', u.raw_app_meta_data, 'user_metadata', u.raw_user_meta_data, 'identities', '[]'::json,
  'created_at', u.created_at, 'updated_at', u.updated_at, 'is_anonymous', false)::text)";

// Runs in the caller's transaction, so it sees rows that transaction has written but not yet
// committed.
Result<nlohmann::json, AuthError> load_user(Transaction& transaction, std::string const& user_id)
{
    auto rows = TRY(transaction.exec(std::string("SELECT ") + USER_JSON + " FROM auth.users u WHERE u.id = $1", { user_id }));
    if (rows.rows() == 0)
        return AuthError { 404, "user_not_found", "User not found" };
    return nlohmann::json::parse(rows.get(0, 0));
}

}

// Creates sessions and their tokens inside the caller's transaction and leaves the commit to the
// caller, so a sign-in and the change that allowed it are stored together or not at all. It keeps
// references, so the context and settings must outlive it.
class SessionIssuer {
public:
    SessionIssuer(BackendContext const& context, AuthSettings const& settings)
        : m_context(context)
        , m_settings(settings)
    {
    }

    // Records a sign-in and answers a new session for the user.
    Result<nlohmann::json, AuthError> start(Transaction& transaction, std::string const& user_id) const
    {
        // Has to run before issue, which loads the user for the answer; otherwise the client would
        // see the previous last_sign_in_at.
        TRY(transaction.exec("UPDATE auth.users SET last_sign_in_at = now() WHERE id = $1", { user_id }));
        auto session = TRY(transaction.exec("INSERT INTO kivoro_auth.sessions (user_id) VALUES ($1) RETURNING id", { user_id }));
        return issue(transaction, user_id, std::string(session.get(0, 0)));
    }

    // A fresh access token and refresh token within an existing session.
    Result<nlohmann::json, AuthError> issue(Transaction& transaction, std::string const& user_id, std::string const& session_id) const
    {
        // The database gets only a keyed hash, while the token itself leaves in the answer and
        // cannot be read back later. refresh_grant finds the row by hashing with the same secret,
        // so a changed jwt_secret orphans the stored tokens.
        auto refresh_token = random_token();
        TRY(transaction.exec("INSERT INTO kivoro_auth.refresh_tokens (token_hash, session_id) VALUES ($1, $2)",
            { keyed_hash(m_context.jwt_secret, refresh_token), session_id }));
        auto user = TRY(load_user(transaction, user_id));
        // Read once so that iat, exp and the amr timestamp agree. With now at 1,700,000,000 and a
        // lifetime of 3600, exp is 1,700,003,600.
        auto now = unix_now();
        auto expires_at = now + m_settings.access_token_lifetime.count();
        nlohmann::json claims = {
            { "iss", "http://127.0.0.1:" + std::to_string(m_context.port) + "/auth/v1" },
            { "sub", user_id },
            { "aud", "authenticated" },
            { "exp", expires_at },
            { "iat", now },
            { "email", user["email"] },
            { "phone", "" },
            { "app_metadata", user["app_metadata"] },
            { "user_metadata", user["user_metadata"] },
            { "role", "authenticated" },
            { "aal", "aal1" },
            { "amr", nlohmann::json::array({ { { "method", "password" }, { "timestamp", now } } }) },
            { "session_id", session_id },
            { "is_anonymous", false },
        };
        return nlohmann::json {
            { "access_token", jwt_sign(claims, m_context.jwt_secret) },
            { "token_type", "bearer" },
            { "expires_in", m_settings.access_token_lifetime.count() },
            { "expires_at", expires_at },
            { "refresh_token", refresh_token },
            { "user", user },
        };
    }

private:
    BackendContext const& m_context;
    AuthSettings const& m_settings;
};

namespace {

AuthError rate_limited() { return { 429, "over_request_rate_limit", "Request rate limit reached" }; }

// The flows of one request with what they share. Context, settings and limits are references into
// longer-lived objects, while peer is a copy used in limiter keys.
struct Flows {
    BackendContext const& context;
    AuthSettings const& settings;
    SessionIssuer issuer;
    AuthService::Limits& limits;
    std::string peer;

    // Unwraps and wraps again so that a failed begin becomes an AuthError.
    Result<Transaction, AuthError> begin() const { return TRY(Transaction::begin(*context.pool)); }

    // Creates an account that counts as confirmed at once and signs it in. Account and session
    // share a transaction, so a failure while issuing the session leaves no account committed.
    Result<nlohmann::json, AuthError> sign_up(nlohmann::json const& body) const
    {
        auto email = TRY(normalised_email(body));
        auto password = string_field(body, "password");
        auto metadata = TRY(metadata_field(body));
        // Counts bytes, not characters: a letter that takes two bytes in UTF-8 counts twice. A
        // missing password reads as empty and is caught by the same test when the minimum is above
        // zero.
        if (password.size() < settings.minimum_password_length)
            return weak_password(settings.minimum_password_length);
        if (limits.sign_ups_by_client.is_blocked(peer))
            return rate_limited();
        // Recorded before the outcome is known, so an attempt for a taken address counts too,
        // while input refused above does not. With a limit of 30, the 31st attempt within the
        // window gets 429.
        limits.sign_ups_by_client.record_failure(peer);
        // Hashed before the transaction begins, so no transaction stays open during the slow work.
        auto hash = hash_password(password);
        auto transaction = TRY(begin());
        auto inserted = TRY(transaction.exec(
            "INSERT INTO auth.users (email, encrypted_password, raw_user_meta_data, email_confirmed_at) VALUES ($1, $2, $3::jsonb, now()) "
            "ON CONFLICT (email) DO NOTHING RETURNING id",
            { email, hash, metadata.dump() }));
        // ON CONFLICT DO NOTHING returns no row when the address is taken. The unique constraint
        // decides this, so two sign-ups at once cannot both create the account.
        if (inserted.rows() == 0)
            return AuthError { 422, "user_already_exists", "User already registered" };
        auto session = TRY(issuer.start(transaction, std::string(inserted.get(0, 0))));
        TRY(transaction.commit());
        return session;
    }

    Result<nlohmann::json, AuthError> password_grant(nlohmann::json const& body) const
    {
        auto email = TRY(normalised_email(body));
        auto password = string_field(body, "password");
        // A normalised address holds no whitespace, so the last space separates the two parts
        // without ambiguity.
        auto client_and_address = peer + " " + email;
        // Checked before any query or hashing, so a refused request costs neither. The right
        // password is refused as well until the window ends.
        if (limits.passwords_by_address.is_blocked(email) || limits.passwords_by_client_and_address.is_blocked(client_and_address))
            return rate_limited();
        auto transaction = TRY(begin());
        auto user = TRY(transaction.exec("SELECT id, coalesce(encrypted_password, '') FROM auth.users WHERE email = $1", { email }));
        // Unknown address, account without a password, wrong password: the same Argon2 work and the same answer.
        bool verified = user.rows() == 0 ? (verify_against_dummy(password), false) : verify_password(std::string(user.get(0, 1)), password);
        // Both counters go up on a failure, and a success resets neither. With limits of 10 and
        // 50, ten wrong guesses shut out that client for this address, while other clients can
        // still sign in until the address reaches 50.
        if (!verified) {
            limits.passwords_by_address.record_failure(email);
            limits.passwords_by_client_and_address.record_failure(client_and_address);
            return AuthError { 400, "invalid_credentials", "Invalid login credentials" };
        }
        auto session = TRY(issuer.start(transaction, std::string(user.get(0, 0))));
        TRY(transaction.commit());
        return session;
    }

    // Stores a new code for the address and mails it, creating the account first if there is none.
    // Such an account has no password and stays unconfirmed until verify_code succeeds.
    Result<nlohmann::json, AuthError> send_code(nlohmann::json const& body) const
    {
        auto email = TRY(normalised_email(body));
        auto metadata = TRY(metadata_field(body));
        // Only a literal false turns creation off; a missing field, null or the string "false"
        // leaves it on. contains has to come first, because operator[] on a const object requires
        // the key to exist.
        bool create_user = !body.contains("create_user") || body["create_user"] != false;
        auto transaction = TRY(begin());
        auto user = TRY(transaction.exec("SELECT id FROM auth.users WHERE email = $1", { email }));
        if (user.rows() == 0) {
            if (!create_user)
                return AuthError { 422, "otp_disabled", "Signups not allowed for otp" };
            // A parallel request may have inserted the address since the SELECT; DO NOTHING lets
            // this one go on with that account. The metadata is used for new accounts only.
            TRY(transaction.exec("INSERT INTO auth.users (email, raw_user_meta_data) VALUES ($1, $2::jsonb) ON CONFLICT (email) DO NOTHING",
                { email, metadata.dump() }));
        }
        // Built as text, digit by digit, so leading zeros survive: 004217 is a valid code and must
        // not pass through an integer.
        std::string code;
        for (int i = 0; i < settings.code_length; ++i)
            code += static_cast<char>('0' + randombytes_uniform(10));
        // One statement decides the resend limit, so two requests at once cannot both pass it.
        auto stored = TRY(transaction.exec(
            "INSERT INTO kivoro_auth.one_time_codes AS c (email, code_hash, sent_at, expires_at) "
            "VALUES ($1, $2, now(), now() + make_interval(secs => $3::int)) "
            "ON CONFLICT (email) DO UPDATE SET code_hash = EXCLUDED.code_hash, sent_at = EXCLUDED.sent_at, expires_at = EXCLUDED.expires_at, "
            "failed_attempts = 0 WHERE c.sent_at <= now() - make_interval(secs => $4::int) RETURNING 1",
            { email, keyed_hash(context.jwt_secret, email + ":" + code), std::to_string(settings.code_lifetime.count()),
                std::to_string(settings.code_resend_interval.count()) }));
        // No row means the WHERE of the upsert refused to replace a code sent too recently. With
        // an interval of 60 and a code sent 25 seconds ago, the message says 35; ceil and greatest
        // keep it from saying 0.
        if (stored.rows() == 0) {
            auto wait = TRY(transaction.exec("SELECT greatest(1, ceil(extract(epoch FROM sent_at + make_interval(secs => $2::int) - now())))::int "
                                                "FROM kivoro_auth.one_time_codes WHERE email = $1",
                { email, std::to_string(settings.code_resend_interval.count()) }));
            auto seconds = wait.rows() ? std::string(wait.get(0, 0)) : std::to_string(settings.code_resend_interval.count());
            return AuthError { 429, "over_email_send_rate_limit", "Email rate limit exceeded: a new code can be requested after " + seconds + " seconds." };
        }
        // Mailed before the commit, so a failed delivery commits neither the new code nor its send
        // time, and the user can ask again without waiting out the interval.
        auto delivered = deliver_code_mail(context.mailbox_dir(), email, settings.code_mail.subject.render(code), settings.code_mail.body.render(code));
        if (delivered.is_error())
            return AuthError { 500, "unexpected_failure", "Error sending the code: " + delivered.error().message };
        TRY(transaction.commit());
        return nlohmann::json::object();
    }

    // Trades a mailed code for a session and confirms the address. The SELECT locks the code row
    // until the transaction ends, so parallel guesses are checked and counted one after another.
    Result<nlohmann::json, AuthError> verify_code(nlohmann::json const& body) const
    {
        auto type = string_field(body, "type");
        if (type != "email" && type != "magiclink" && type != "signup")
            return AuthError { 400, "validation_failed", "Verify requires a verification type of email" };
        auto email = TRY(normalised_email(body));
        auto code = string_field(body, "token");
        if (limits.codes_by_address.is_blocked(email))
            return rate_limited();
        auto transaction = TRY(begin());
        // A used-up code keeps its row: its send time goes on deciding the resend limit.
        auto row = TRY(transaction.exec("SELECT code_hash, expires_at > now() AND failed_attempts < $2::int FROM kivoro_auth.one_time_codes "
                                        "WHERE email = $1 FOR UPDATE",
            { email, std::to_string(settings.code_attempts) }));
        // Has to be built exactly as in send_code. The address is part of the hashed text, so a
        // code matches only for the address it was sent to.
        auto given = keyed_hash(context.jwt_secret, email + ":" + code);
        auto expected = row.rows() ? std::string(row.get(0, 0)) : std::string();
        // False without a row, past the expiry or with the attempts used up. With five attempts
        // allowed, the fifth wrong guess raises failed_attempts to 5, and a sixth try fails even
        // with the right code.
        bool live = row.rows() && row.get(0, 1) == "t";
        // The lengths are compared first because sodium_memcmp reads given.size() bytes from both
        // buffers. Its running time does not depend on where they differ.
        if (!live || given.size() != expected.size() || sodium_memcmp(given.data(), expected.data(), given.size()) != 0) {
            limits.codes_by_address.record_failure(email);
            if (live) {
                TRY(transaction.exec("UPDATE kivoro_auth.one_time_codes SET failed_attempts = failed_attempts + 1 WHERE email = $1", { email }));
                // Committed although the request fails; otherwise the raised count would be lost
                // and the code could be guessed without end.
                TRY(transaction.commit());
            }
            return invalid_code();
        }
        // Used up in the transaction that creates the session, so a code cannot open two sessions,
        // and an error before the commit does not spend it.
        TRY(transaction.exec("UPDATE kivoro_auth.one_time_codes SET code_hash = '', expires_at = now() WHERE email = $1", { email }));
        auto user = TRY(transaction.exec(
            "UPDATE auth.users SET email_confirmed_at = coalesce(email_confirmed_at, now()), updated_at = now() WHERE email = $1 RETURNING id", { email }));
        if (user.rows() == 0)
            return invalid_code();
        auto session = TRY(issuer.start(transaction, std::string(user.get(0, 0))));
        TRY(transaction.commit());
        return session;
    }

    // Swaps a refresh token for a new pair within the same session. The query locks the token and
    // session rows, so two refreshes with one token run in turn; tokens of revoked sessions are
    // not found.
    Result<nlohmann::json, AuthError> refresh_grant(nlohmann::json const& body) const
    {
        auto token = string_field(body, "refresh_token");
        AuthError not_found { 400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found" };
        if (token.empty())
            return not_found;
        auto transaction = TRY(begin());
        auto row = TRY(transaction.exec(
            "SELECT t.session_id, s.user_id, t.rotated_at IS NOT NULL, t.rotated_at > now() - make_interval(secs => $2::int) "
            "FROM kivoro_auth.refresh_tokens t JOIN kivoro_auth.sessions s ON s.id = t.session_id "
            "WHERE t.token_hash = $1 AND s.revoked_at IS NULL FOR UPDATE OF t, s",
            { keyed_hash(context.jwt_secret, token), std::to_string(settings.refresh_reuse_interval.count()) }));
        if (row.rows() == 0)
            return not_found;
        auto session_id = std::string(row.get(0, 0));
        auto user_id = std::string(row.get(0, 1));
        bool rotated = row.get(0, 2) == "t";
        // Means something only when rotated is true, since the comparison is NULL for a token not
        // yet rotated.
        bool within_grace = row.get(0, 3) == "t";
        if (rotated && !within_grace) {
            // A stolen token replayed after its owner moved on: end the whole session.
            TRY(transaction.exec("UPDATE kivoro_auth.sessions SET revoked_at = now() WHERE id = $1", { session_id }));
            // The revocation has to be committed before the error is returned, or the session
            // would live on.
            TRY(transaction.commit());
            return AuthError { 400, "refresh_token_already_used", "Invalid Refresh Token: Already Used" };
        }
        // A reuse within the grace period keeps the first rotated_at, so repeated use cannot
        // extend it. With 10 seconds, a token rotated at 12:00:00 still works at 12:00:06, but at
        // 12:00:12 it ends the session.
        if (!rotated)
            TRY(transaction.exec("UPDATE kivoro_auth.refresh_tokens SET rotated_at = now() WHERE token_hash = $1", { keyed_hash(context.jwt_secret, token) }));
        auto session = TRY(issuer.issue(transaction, user_id, session_id));
        TRY(transaction.commit());
        return session;
    }
};

// Resolves the bearer token to a user. With a transaction it also checks that the session is still
// live; log_out passes null, so logging out of an already revoked session still succeeds.
Result<Identity, AuthError> signed_in_user(HttpRequest const& request, BackendContext const& context, Transaction* transaction)
{
    auto token = bearer_token(request);
    // The publishable key names the project, not a user, so it gets the same answer as no token.
    if (token.empty() || token == context.publishable_key)
        return AuthError { 401, "no_authorization", "This endpoint requires a valid Bearer token" };
    auto identity = identify_token(token, context);
    if (identity.is_error())
        return AuthError { 403, "bad_jwt", identity.error().message };
    if (!identity.value().user_id || identity.value().role != "authenticated")
        return AuthError { 403, "bad_jwt", "invalid claim: missing sub claim" };
    if (transaction && identity.value().session_id) {
        // A signed token stays valid until exp even after logout; this lookup makes a revoked
        // session fail at once.
        auto live = TRY(transaction->exec("SELECT 1 FROM kivoro_auth.sessions WHERE id = $1 AND revoked_at IS NULL", { *identity.value().session_id }));
        if (live.rows() == 0)
            return AuthError { 403, "session_not_found", "Session from session_id claim in JWT does not exist" };
    }
    return identity.release_value();
}

}

namespace {

Result<HttpResponse, AuthError> log_out(HttpRequest const& request, BackendContext const& context, Flows const& flows)
{
    auto identity = TRY(signed_in_user(request, context, nullptr));
    auto scope = query_parameter(split_target(std::string_view(request.target().data(), request.target().size())).query, "scope");
    auto transaction = TRY(flows.begin());
    // Without a scope, or with an unknown one, this ends all sessions of the user. "local" narrows
    // it to the current session and "others" to the rest. The scope only selects fixed SQL text,
    // and $2 is added together with its clause.
    std::string sql = "UPDATE kivoro_auth.sessions SET revoked_at = now() WHERE user_id = $1 AND revoked_at IS NULL";
    std::vector<SqlParam> params { *identity.user_id };
    if (scope == "local" || scope == "others") {
        sql += scope == "local" ? " AND id = $2" : " AND id <> $2";
        params.push_back(identity.session_id.value_or("00000000-0000-0000-0000-000000000000"));
    }
    TRY(transaction.exec(sql, params));
    TRY(transaction.commit());
    return empty_response(http::status::no_content);
}

// Serves GET and PUT: PUT applies its changes first, then both load and return the user. The
// transaction has to begin before signed_in_user, which checks the session through it.
Result<HttpResponse, AuthError> current_user(HttpRequest const& request, BackendContext const& context, Flows const& flows)
{
    auto transaction = TRY(flows.begin());
    auto identity = TRY(signed_in_user(request, context, &transaction));
    auto const& user_id = *identity.user_id;
    if (request.method() == http::verb::put) {
        auto body = TRY(json_body(request));
        if (body.contains("data")) {
            auto metadata = TRY(metadata_field(body));
            // The jsonb operator || merges top-level keys: {"a":1,"b":2} with {"b":3} becomes
            // {"a":1,"b":3}. Nested objects are replaced whole, and a null value is stored, not
            // taken as a deletion.
            TRY(transaction.exec("UPDATE auth.users SET raw_user_meta_data = raw_user_meta_data || $2::jsonb, updated_at = now() WHERE id = $1",
                { user_id, metadata.dump() }));
        }
        if (body.contains("password")) {
            auto password = string_field(body, "password");
            // Returns before the commit, so a metadata change in the same request is dropped too.
            if (password.size() < flows.settings.minimum_password_length)
                return weak_password(flows.settings.minimum_password_length);
            TRY(transaction.exec("UPDATE auth.users SET encrypted_password = $2, updated_at = now() WHERE id = $1", { user_id, hash_password(password) }));
        }
    }
    auto user = TRY(load_user(transaction, user_id));
    TRY(transaction.commit());
    return json_response(http::status::ok, user);
}

}

namespace {

Result<HttpResponse, AuthError> route(HttpRequest const& request, std::string_view path, BackendContext const& context, AuthSettings const& settings,
    AuthService::Limits& limits, std::string_view peer)
{
    auto api_key = identify(request, context);
    // Only a missing or invalid API key stops the request here. Other identity errors pass, so
    // that /token stays reachable with an expired access token; routes that need a user check the
    // bearer token themselves.
    if (api_key.is_error()
        && (api_key.error().kind == IdentityErrorKind::MissingApiKey || api_key.error().kind == IdentityErrorKind::InvalidApiKey))
        return AuthError { 401, "no_authorization", api_key.error().kind == IdentityErrorKind::MissingApiKey ? "No API key found in request" : "Invalid API key" };

    Flows flows { context, settings, SessionIssuer(context, settings), limits, std::string(peer) };
    auto method = request.method();
    // Takes a pointer to a Flows member. The explicit return type is needed because TRY returns an
    // error from the lambda while the normal path returns a response.
    auto with_body = [&](auto flow) -> Result<HttpResponse, AuthError> {
        auto body = TRY(json_body(request));
        return json_response(http::status::ok, TRY((flows.*flow)(body)));
    };

    if (path == "/health" || path == "/settings") {
        return json_response(http::status::ok, { { "name", "kivoro-local-auth" }, { "disable_signup", false }, { "mailer_autoconfirm", true },
                                                   { "external", { { "email", true }, { "phone", false } } } });
    }
    if (path == "/signup" && method == http::verb::post)
        return with_body(&Flows::sign_up);
    if (path == "/otp" && method == http::verb::post)
        return with_body(&Flows::send_code);
    if (path == "/verify" && method == http::verb::post)
        return with_body(&Flows::verify_code);
    if (path == "/token" && method == http::verb::post) {
        auto grant = query_parameter(split_target(std::string_view(request.target().data(), request.target().size())).query, "grant_type");
        if (grant == "password")
            return with_body(&Flows::password_grant);
        if (grant == "refresh_token")
            return with_body(&Flows::refresh_grant);
        return AuthError { 400, "unsupported_grant_type", "unsupported_grant_type" };
    }
    if (path == "/logout" && method == http::verb::post)
        return log_out(request, context, flows);
    if (path == "/user" && (method == http::verb::get || method == http::verb::put))
        return current_user(request, context, flows);
    // A known path with the wrong method ends here too and gets 404, not 405.
    return AuthError { 404, "not_found", "Not found" };
}

}

// The one place where results and errors both become responses. It hands over m_limits by
// reference, so attempts counted in one request are seen by the next.
HttpResponse AuthService::handle_from(HttpRequest const& request, std::string_view path, std::string_view peer)
{
    auto answer = route(request, path, m_context, m_settings, m_limits, peer);
    return answer.is_error() ? render(answer.error()) : answer.release_value();
}

}
