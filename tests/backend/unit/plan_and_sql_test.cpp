/*
 * Plans REST requests against a small hand-built schema, turns the plans into SQL, and checks the
 * text, the bound parameters and the error codes. A query string is parsed first, then planned
 * against the schema cache, and only a successful plan is given to the SQL builder. No database is
 * involved, so the schema fixture decides which tables, relations and functions exist. The last
 * test covers the mapping from SQLSTATE codes to HTTP statuses and the JSON error body.
 */
#include "rest/plan.h"
#include "rest/rest_error.h"
#include "rest/sql_builder.h"

#include <gtest/gtest.h>

using namespace kivoro::backend;
using namespace kivoro::backend::rest;
using kivoro::Result;

namespace {

// A small slice of the real schema: membership rows pointing at communities and profiles.
SchemaCache fixture()
{
    // Tests depend on these exact names: "secret" and "channels" are absent here, which is what
    // makes them unknown in the error cases. Adding either would change the expected results.
    std::vector<TableInfo> tables {
        { "profiles", { { "id", "uuid" }, { "username", "text" }, { "avatar_url", "text" } }, { "id" } },
        { "servers", { { "id", "uuid" }, { "name", "text" }, { "owner_id", "uuid" } }, { "id" } },
        { "server_members", { { "server_id", "uuid" }, { "profile_id", "uuid" }, { "role", "text" } }, { "server_id", "profile_id" } },
        { "friendships", { { "requester_id", "uuid" }, { "addressee_id", "uuid" }, { "status", "text" } }, {} },
    };
    // The two keys from friendships to profiles make a plain profiles embed ambiguous there, while
    // server_members has a single key to profiles and needs no hint.
    std::vector<ForeignKey> keys {
        { "server_members_server_id_fkey", "server_members", { "server_id" }, "servers", { "id" } },
        { "server_members_profile_id_fkey", "server_members", { "profile_id" }, "profiles", { "id" } },
        { "servers_owner_id_fkey", "servers", { "owner_id" }, "profiles", { "id" } },
        { "friendships_requester_id_fkey", "friendships", { "requester_id" }, "profiles", { "id" } },
        { "friendships_addressee_id_fkey", "friendships", { "addressee_id" }, "profiles", { "id" } },
    };
    std::vector<FunctionInfo> functions {
        { "redeem_invite", { { "_code", "text", false } }, "uuid", false, false, false },
    };
    return SchemaCache(std::move(tables), std::move(keys), std::move(functions));
}

Result<TablePlan, ApiError> plan(std::string_view table, std::string_view query, Action action = Action::Read, nlohmann::json const* body = nullptr,
    std::string_view prefer = "")
{
    // Static, so the schema is built once, shared by later calls, and still alive while a caller
    // uses the returned plan.
    static SchemaCache const cache = fixture();
    auto params = parse_query_string(query);
    // A non-fatal check, because gtest's ASSERT macros return without a value and cannot be used
    // in a function that returns a result.
    EXPECT_FALSE(params.is_error()) << query;
    return plan_table_request(cache, action, table, params.value(), parse_preferences(prefer), body);
}

}

TEST(Plan, UnknownNamesGetPostgrestCodes)
{
    // An unknown table is 404 and an unknown column is 400, wherever the column appears: select,
    // filter, nested or-group, order or embed. An embed with no foreign key gives PGRST200; one
    // with two candidate keys gives status 300 and PGRST201.
    struct Case {
        char const* table;
        char const* query;
        int status;
        char const* code;
    } const cases[] = {
        { "nope", "", 404, "42P01" },
        { "profiles", "select=id,secret", 400, "42703" },
        { "profiles", "secret=eq.1", 400, "42703" },
        { "profiles", "or=(id.eq.1,secret.eq.2)", 400, "42703" },
        { "profiles", "order=secret", 400, "42703" },
        { "server_members", "select=channels(id)", 400, "PGRST200" },
        { "server_members", "select=profiles(secret)", 400, "42703" },
        { "friendships", "select=profiles(id)", 300, "PGRST201" },
    };
    for (auto const& [table, query, status, code] : cases) {
        auto planned = plan(table, query);
        ASSERT_TRUE(planned.is_error()) << table << "?" << query;
        EXPECT_EQ(planned.error().status, status) << query;
        EXPECT_EQ(planned.error().code, code) << query;
    }
    // A hint after "!" settles the ambiguity from the last case above. It may name the constraint,
    // as here, or the referencing column, as in the next line.
    EXPECT_FALSE(plan("friendships", "select=requester:profiles!friendships_requester_id_fkey(username)").is_error());
    EXPECT_FALSE(plan("friendships", "select=profiles!addressee_id(username)").is_error());
}

TEST(SqlBuilder, ValuesAreBoundAndIdentifiersQuoted)
{
    // The decoded form of the percent-encoded server_id filter below. It must arrive as a
    // parameter value and leave no trace in the SQL text.
    std::string const hostile = "x'); DROP TABLE profiles; --";
    auto planned = plan("server_members", "select=profile_id,role,profiles(username,avatar_url)&server_id=eq." + std::string("x%27%29%3B%20DROP%20TABLE%20profiles%3B%20--")
        + "&role=in.(admin,\"a\\\"b\")&order=role.desc&limit=5");
    ASSERT_FALSE(planned.is_error()) << planned.error().message;
    auto query = build_table_query(planned.value());
    EXPECT_EQ(query.sql.find("DROP"), std::string::npos);
    // Two filters give two parameters even though the role list has two entries, since the whole
    // list is bound as one array. The limit takes no parameter and is written into the SQL as a
    // number.
    ASSERT_EQ(query.params.size(), 2u);
    EXPECT_EQ(query.params[0], hostile);
    // The filter's quoted item decodes to a"b, then is quoted and escaped again as an element of a
    // PostgreSQL array literal, so a quote inside a value cannot end the element early.
    EXPECT_EQ(query.params[1], R"({"admin","a\"b"})");
    EXPECT_NE(query.sql.find("t0.\"server_id\" = $1"), std::string::npos) << query.sql;
    EXPECT_NE(query.sql.find("t0.\"role\" = ANY ($2)"), std::string::npos) << query.sql;
    EXPECT_NE(query.sql.find("ORDER BY t0.\"role\" DESC LIMIT 5"), std::string::npos) << query.sql;
    EXPECT_NE(query.sql.find("row_to_json"), std::string::npos) << "a many-to-one embed is one object";
    // The embedded table gets its own alias, t1, and is tied to the outer row t0 through the
    // foreign key columns.
    EXPECT_NE(query.sql.find("t1.\"id\" = t0.\"profile_id\""), std::string::npos) << query.sql;
}

TEST(SqlBuilder, WritesUseTheBodyAsOneParameter)
{
    nlohmann::json row = { { "id", "u1" }, { "username", "Ana'; --" } };
    auto upsert = plan("profiles", "on_conflict=id", Action::Insert, &row, "resolution=merge-duplicates");
    ASSERT_FALSE(upsert.is_error());
    auto query = build_table_query(upsert.value());
    ASSERT_EQ(query.params.size(), 1u);
    // A single object is wrapped in an array before binding, so one row and many rows reach the
    // SQL in the same shape. The quote in the username stays inside the JSON parameter.
    EXPECT_EQ(nlohmann::json::parse(*query.params[0]), nlohmann::json::array({ row }));
    EXPECT_NE(query.sql.find("ON CONFLICT (\"id\") DO UPDATE SET"), std::string::npos) << query.sql;
    EXPECT_EQ(query.sql.find("RETURNING"), std::string::npos) << "minimal return reads nothing back";

    // The same insert with return=representation must read the row back, in contrast to the upsert
    // above.
    auto returning = plan("profiles", "select=id", Action::Insert, &row, "return=representation");
    EXPECT_NE(build_table_query(returning.value()).sql.find("RETURNING"), std::string::npos);

    nlohmann::json unknown = { { "secret", 1 } };
    auto refused = plan("profiles", "", Action::Insert, &unknown);
    ASSERT_TRUE(refused.is_error());
    EXPECT_EQ(refused.error().code, "PGRST204");

    // The rows of one insert must share the same set of keys; here one has only id and the other
    // only username.
    nlohmann::json mixed = nlohmann::json::array({ { { "id", "a" } }, { { "username", "b" } } });
    EXPECT_EQ(plan("profiles", "", Action::Insert, &mixed).error().code, "PGRST102");
    nlohmann::json scalar = 5;
    EXPECT_EQ(plan("profiles", "id=eq.1", Action::Update, &scalar).error().code, "PGRST102");
}

TEST(SqlBuilder, FunctionCallsBindNamedArguments)
{
    // Calls plan_call directly with its own cache, because the plan helper above handles table
    // requests only.
    auto cache = fixture();
    auto call = plan_call(cache, "redeem_invite", { { "_code", "abc'--" } });
    ASSERT_FALSE(call.is_error());
    auto query = build_call_query(call.value());
    // The argument is passed by name and cast to its declared type, with the value bound as $1.
    // The exact comparison also fixes the second result column.
    EXPECT_EQ(query.sql, "SELECT to_json(public.\"redeem_invite\"(\"_code\" := $1::text))::text, 1::bigint");
    EXPECT_EQ(query.params, std::vector<kivoro::backend::SqlParam> { std::string("abc'--") });

    // A misnamed argument, a missing required one and an extra one are each refused, so the body
    // has to match the declared arguments exactly.
    for (auto const& body : { nlohmann::json { { "code", "x" } }, nlohmann::json::object(), nlohmann::json { { "_code", "x" }, { "extra", 1 } } })
        EXPECT_EQ(plan_call(cache, "redeem_invite", body).error().code, "PGRST202") << body.dump();
    // Although PostgreSQL has a pg_sleep function, it is not in the cache, so it is reported as
    // not found.
    EXPECT_EQ(plan_call(cache, "pg_sleep", { { "seconds", 1 } }).error().status, 404);
}

TEST(RestError, StatusCodesFollowPostgrest)
{
    // Only 42501, insufficient privilege, is tested for both kinds of caller: 401 when anonymous,
    // 403 otherwise. Connection trouble such as 08006 and 53300 becomes 503, and the final two
    // codes come out as 500.
    struct Case {
        char const* sqlstate;
        bool anonymous;
        int status;
    } const cases[] = {
        { "42501", true, 401 }, { "42501", false, 403 }, { "23505", false, 409 }, { "23503", false, 409 }, { "23514", false, 400 },
        { "23502", false, 400 }, { "22P02", false, 400 }, { "P0001", false, 400 }, { "42883", false, 404 }, { "42P01", false, 404 },
        { "08006", false, 503 }, { "53300", false, 503 }, { "40001", false, 500 }, { "XX000", false, 500 },
    };
    for (auto const& [sqlstate, anonymous, status] : cases)
        EXPECT_EQ(status_for_sqlstate(sqlstate, anonymous), status) << sqlstate;

    auto response = render(to_api_error(DbError { "23505", "duplicate key", "Key (id)=(1) already exists.", "" }, false));
    EXPECT_EQ(response.result_int(), 409);
    // Comparing parsed JSON rather than text ignores key order and spacing in the body.
    EXPECT_EQ(nlohmann::json::parse(response.body()),
        (nlohmann::json { { "code", "23505" }, { "message", "duplicate key" }, { "details", "Key (id)=(1) already exists." }, { "hint", nullptr } }));
}
