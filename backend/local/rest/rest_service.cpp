#include "rest/rest_service.h"

#include "auth/request_identity.h"
#include "db/pg_pool.h"
#include "rest/plan.h"
#include "rest/query_params.h"
#include "rest/rest_error.h"
#include "rest/sql_builder.h"

namespace kivoro::backend {

using namespace rest;

namespace {

constexpr std::string_view SINGLE_OBJECT_TYPE = "application/vnd.pgrst.object+json";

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

HttpResponse render_with_auth_header(ApiError const& error)
{
    auto response = render(error);
    if (error.status == 401)
        response.set(http::field::www_authenticate, "Bearer error=\"invalid_token\", error_description=\"" + error.message + "\"");
    return response;
}

bool wants_single_object(HttpRequest const& request)
{
    return header_value(request, "Accept").find(SINGLE_OBJECT_TYPE) != std::string::npos;
}

Outcome outcome_of(PgResult const& result, bool returns_rows)
{
    Outcome outcome;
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
    auto outcome = outcome_of(result, returns_rows);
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
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded())
        return ApiError { 400, "PGRST102", "Empty or invalid json", "The request body is not valid JSON.", std::nullopt };
    return std::optional<nlohmann::json>(std::move(parsed));
}

HttpResponse json_body_response(http::status status, std::string body, bool single)
{
    return text_response(status, std::move(body), single ? "application/vnd.pgrst.object+json; charset=utf-8" : "application/json; charset=utf-8");
}

}

Result<std::shared_ptr<SchemaCache const>, DbError> RestService::schema_cache()
{
    std::lock_guard lock(m_cache_mutex);
    if (m_cache)
        return m_cache;
    auto lease = TRY(m_context.pool->acquire());
    auto cache = TRY(SchemaCache::load(*lease));
    m_cache = std::make_shared<SchemaCache const>(std::move(cache));
    return m_cache;
}

HttpResponse RestService::handle(HttpRequest const& request, std::string_view path)
{
    auto identity = identify(request, m_context);
    if (identity.is_error())
        return render_with_auth_header(identity_error(identity.error()));
    if (auto profile = check_profile(request); profile.is_error())
        return render(profile.error());

    if (path.empty() || path == "/")
        return json_response(http::status::ok, nlohmann::json::object());
    if (path.front() != '/')
        return render({ 404, "PGRST125", "Invalid path specified in request URL", std::nullopt, std::nullopt });
    auto resource = path.substr(1);
    bool is_call = resource.substr(0, 4) == "rpc/";
    auto name = is_call ? resource.substr(4) : resource;
    if (name.empty() || name.find('/') != std::string_view::npos)
        return render({ 404, "PGRST125", "Invalid path specified in request URL", std::nullopt, std::nullopt });

    auto target = split_target(std::string_view(request.target().data(), request.target().size()));
    auto params = parse_query_string(target.query);
    if (params.is_error())
        return render(to_api_error(params.error()));
    auto body = parse_body(request);
    if (body.is_error())
        return render(body.error());
    auto cache = schema_cache();
    if (cache.is_error())
        return render(to_api_error(cache.error(), false));

    bool single = wants_single_object(request);
    auto const& caller = identity.value();

    if (is_call) {
        if (request.method() != http::verb::post)
            return render({ 405, "PGRST101", "Only POST is supported for function calls here", std::nullopt, std::nullopt });
        auto plan = plan_call(*cache.value(), name, body.value().value_or(nlohmann::json::object()));
        if (plan.is_error())
            return render(to_api_error(plan.error()));
        auto query = build_call_query(plan.value());
        bool set_result = plan.value().function->returns_set;
        auto outcome = run_in_transaction(*m_context.pool, caller, query, true, single && set_result);
        if (outcome.is_error())
            return render(outcome.error());
        if (plan.value().function->returns_void)
            return empty_response(http::status::no_content);
        auto text = outcome.value().body.value_or("null");
        return json_body_response(http::status::ok, single && set_result ? first_element(text) : text, single);
    }

    Action action;
    switch (request.method()) {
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
        return render({ 405, "PGRST117", "Unsupported HTTP method", std::nullopt, std::nullopt });
    }

    auto preferences = parse_preferences(header_value(request, "Prefer"));
    auto const* payload = body.value() ? &*body.value() : nullptr;
    auto plan = plan_table_request(*cache.value(), action, name, params.value(), preferences, payload);
    if (plan.is_error())
        return render(to_api_error(plan.error()));
    auto query = build_table_query(plan.value());
    auto outcome = run_in_transaction(*m_context.pool, caller, query, plan.value().returning, single && plan.value().returning);
    if (outcome.is_error())
        return render(outcome.error());

    auto rows = outcome.value().rows;
    auto range = rows > 0 ? "0-" + std::to_string(rows - 1) + "/*" : std::string("*/*");
    if (!plan.value().returning) {
        auto response = empty_response(action == Action::Insert ? http::status::created : http::status::no_content);
        response.set(http::field::content_range, range);
        return response;
    }
    auto text = outcome.value().body.value_or("[]");
    auto status = action == Action::Insert ? http::status::created : http::status::ok;
    auto response = json_body_response(status, single ? first_element(text) : text, single);
    response.set(http::field::content_range, range);
    if (action != Action::Read)
        response.set("Preference-Applied", "return=representation");
    return response;
}

}
