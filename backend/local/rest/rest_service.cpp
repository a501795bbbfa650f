#include "rest/rest_service.h"

#include "auth/request_identity.h"
#include "db/pg_pool.h"
#include "rest/plan.h"
#include "rest/query_params.h"
#include "rest/rest_error.h"
#include "rest/sql_builder.h"
#include "server/json_body.h"

namespace kivoro::backend {

using namespace rest;

namespace {

constexpr std::string_view SINGLE_OBJECT_TYPE = "application/vnd.pgrst.object+json";
// An answer this large is a runaway select rather than a page of rows; it is refused, not sent.
constexpr size_t MAX_RESPONSE_BYTES = 8 << 20;

struct Outcome {
    std::optional<std::string> body; // JSON text, when rows are returned
    long rows { 0 };
};

ApiError identity_error(IdentityError const& error)
{
    switch (error.kind) {
    case IdentityErrorKind::MissingApiKey:
        return { 401, "PGRST301", "No API key found in request", std::nullopt, "No `apikey` request header or url param was found." };
    case IdentityErrorKind::InvalidApiKey:
        return { 401, "PGRST301", "Invalid API key", std::nullopt, "Double check your Supabase `anon` or `service_role` API key." };
    case IdentityErrorKind::ExpiredToken:
        return { 401, "PGRST303", "JWT expired", std::nullopt, std::nullopt };
    case IdentityErrorKind::InvalidToken:
        break;
    }
    return { 401, "PGRST301", error.message, std::nullopt, std::nullopt };
}

bool wants_single_object(HttpRequest const& request)
{
    return header_value(request, "Accept").find(SINGLE_OBJECT_TYPE) != std::string::npos;
}

Result<Outcome, ApiError> outcome_of(PgResult const& result, bool returns_rows)
{
    Outcome outcome;
    if (returns_rows && result.rows() > 0 && result.get(0, 0).size() > MAX_RESPONSE_BYTES)
        return ApiError { 400, "54000", "The response would be larger than " + std::to_string(MAX_RESPONSE_BYTES >> 20) + " MiB",
            std::nullopt, "Ask for fewer rows (limit, filters) or fewer embedded tables" };
    if (returns_rows && result.rows() > 0) {
        outcome.body = result.get_optional(0, 0);
        outcome.rows = std::stol(std::string(result.get(0, 1)));
    } else {
        outcome.rows = result.affected_rows();
    }
    return outcome;
}

// Runs the request's statement as the caller in one transaction. When one object is asked for, the row count is
// checked before commit and a wrong count rolls back: a write that cannot answer one object leaves nothing behind.
Result<Outcome, ApiError> run_in_transaction(PgPool& pool, Identity const& identity, BuiltQuery const& query, bool returns_rows, bool single_object)
{
    bool anonymous = identity.role == "anon";
    auto claims = identity.claims.dump();
    if (!(single_object && returns_rows)) {
        auto result = run_as(pool, identity.role, claims, { query.sql, query.params });
        if (result.is_error())
            return to_api_error(result.error(), anonymous);
        return outcome_of(result.value(), returns_rows);
    }
    auto started = Transaction::begin_as(pool, identity.role, claims, { query.sql, query.params });
    if (started.is_error())
        return to_api_error(started.error(), anonymous);
    auto& [transaction, result] = started.value();
    auto outcome = TRY(outcome_of(result, returns_rows));
    if (outcome.rows != 1)
        return ApiError { 406, "PGRST116", "JSON object requested, multiple (or no) rows returned",
            "The result contains " + std::to_string(outcome.rows) + " rows", std::nullopt };
    auto committed = transaction.commit();
    if (committed.is_error())
        return to_api_error(committed.error(), anonymous);
    return outcome;
}

std::string first_element(std::string const& json_array)
{
    auto parsed = nlohmann::json::parse(json_array, nullptr, false);
    if (parsed.is_array() && !parsed.empty())
        return parsed.front().dump();
    return json_array;
}

Result<void, ApiError> check_profile(HttpRequest const& request)
{
    bool reading = request.method() == http::verb::get || request.method() == http::verb::head;
    auto profile = header_value(request, reading ? "Accept-Profile" : "Content-Profile");
    if (!profile.empty() && profile != "public")
        return ApiError { 406, "PGRST106", "The schema must be one of the following: public", std::nullopt, std::nullopt };
    return {};
}

Result<std::optional<nlohmann::json>, ApiError> parse_body(HttpRequest const& request)
{
    auto const& text = request.body();
    bool blank = text.find_first_not_of(" \t\r\n") == std::string::npos;
    if (blank)
        return std::optional<nlohmann::json> {};
    auto parsed = parse_json_body(text);
    if (parsed.is_error())
        return ApiError { 400, "PGRST102", "Empty or invalid json",
            parsed.error() == JsonBodyError::TooDeep ? "The request body is nested more than " + std::to_string(MAX_JSON_BODY_DEPTH) + " levels deep."
                                                     : "The request body is not valid JSON.",
            std::nullopt };
    return std::optional<nlohmann::json>(parsed.release_value());
}

HttpResponse json_body_response(http::status status, std::string body, bool single)
{
    return text_response(status, std::move(body), single ? "application/vnd.pgrst.object+json; charset=utf-8" : "application/json; charset=utf-8");
}

}

Result<std::shared_ptr<SchemaCache const>, ApiError> RestService::schema_cache()
{
    std::lock_guard lock(m_cache_mutex);
    if (m_cache)
        return m_cache;
    auto lease = m_context.pool->acquire();
    if (lease.is_error())
        return to_api_error(lease.error(), false);
    auto cache = SchemaCache::load(*lease.value());
    if (cache.is_error())
        return to_api_error(cache.error(), false);
    m_cache = std::make_shared<SchemaCache const>(cache.release_value());
    return m_cache;
}

HttpResponse RestService::handle(HttpRequest const& request, std::string_view path)
{
    auto answer = route(request, path);
    if (!answer.is_error())
        return answer.release_value();
    auto const& error = answer.error();
    auto response = render(error);
    if (error.status == 401)
        response.set(http::field::www_authenticate, "Bearer error=\"invalid_token\", error_description=\"" + error.message + "\"");
    return response;
}

Result<HttpResponse, ApiError> RestService::route(HttpRequest const& request, std::string_view path)
{
    auto identity = identify(request, m_context);
    if (identity.is_error())
        return identity_error(identity.error());
    TRY(check_profile(request));

    if (path.empty() || path == "/")
        return json_response(http::status::ok, nlohmann::json::object());
    ApiError invalid_path { 404, "PGRST125", "Invalid path specified in request URL", std::nullopt, std::nullopt };
    if (path.front() != '/')
        return invalid_path;
    auto resource = path.substr(1);
    bool is_call = resource.substr(0, 4) == "rpc/";
    auto name = is_call ? resource.substr(4) : resource;
    if (name.empty() || name.find('/') != std::string_view::npos)
        return invalid_path;

    auto target = split_target(std::string_view(request.target().data(), request.target().size()));
    RestRequest rest {
        .http = request,
        .caller = identity.value(),
        .name = name,
        .params = TRY(parse_query_string(target.query)),
        .body = TRY(parse_body(request)),
        .cache = TRY(schema_cache()),
        .single = wants_single_object(request),
    };
    return is_call ? call_function(rest) : table_request(rest);
}

Result<HttpResponse, ApiError> RestService::call_function(RestRequest const& rest)
{
    if (rest.http.method() != http::verb::post)
        return ApiError { 405, "PGRST101", "Only POST is supported for function calls here", std::nullopt, std::nullopt };
    auto plan = TRY(plan_call(*rest.cache, rest.name, rest.body.value_or(nlohmann::json::object())));
    auto query = build_call_query(plan);
    bool set_result = plan.function->returns_set;
    auto outcome = TRY(run_in_transaction(*m_context.pool, rest.caller, query, true, rest.single && set_result));
    if (plan.function->returns_void)
        return empty_response(http::status::no_content);
    auto text = outcome.body.value_or("null");
    return json_body_response(http::status::ok, rest.single && set_result ? first_element(text) : text, rest.single);
}

Result<HttpResponse, ApiError> RestService::table_request(RestRequest const& rest)
{
    Action action;
    switch (rest.http.method()) {
    case http::verb::get:
    case http::verb::head:
        action = Action::Read;
        break;
    case http::verb::post:
        action = Action::Insert;
        break;
    case http::verb::patch:
        action = Action::Update;
        break;
    case http::verb::delete_:
        action = Action::Delete;
        break;
    default:
        return ApiError { 405, "PGRST117", "Unsupported HTTP method", std::nullopt, std::nullopt };
    }

    auto preferences = parse_preferences(header_value(rest.http, "Prefer"));
    auto const* payload = rest.body ? &*rest.body : nullptr;
    auto plan = TRY(plan_table_request(*rest.cache, action, rest.name, rest.params, preferences, payload));
    auto query = build_table_query(plan);
    auto outcome = TRY(run_in_transaction(*m_context.pool, rest.caller, query, plan.returning, rest.single && plan.returning));

    auto rows = outcome.rows;
    auto range = rows > 0 ? "0-" + std::to_string(rows - 1) + "/*" : std::string("*/*");
    if (!plan.returning) {
        auto response = empty_response(action == Action::Insert ? http::status::created : http::status::no_content);
        response.set(http::field::content_range, range);
        return response;
    }
    auto text = outcome.body.value_or("[]");
    auto status = action == Action::Insert ? http::status::created : http::status::ok;
    auto response = json_body_response(status, rest.single ? first_element(text) : text, rest.single);
    response.set(http::field::content_range, range);
    if (action != Action::Read)
        response.set("Preference-Applied", "return=representation");
    return response;
}

}
