// libFuzzer target: any query string goes through the parser, the planner and the SQL builder without
// crashing, and every filter value reaches the SQL only as a bound parameter.
#include "rest/plan.h"
#include "rest/query_params.h"
#include "rest/sql_builder.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace kivoro::backend::rest;

namespace {

SchemaCache const& cache()
{
    static SchemaCache const instance(
        {
            { "messages", { { "id", "uuid" }, { "channel_id", "uuid" }, { "content", "text" }, { "created_at", "timestamptz" } }, { "id" } },
            { "channels", { { "id", "uuid" }, { "server_id", "uuid" }, { "name", "text" } }, { "id" } },
        },
        { { "messages_channel_id_fkey", "messages", { "channel_id" }, "channels", { "id" } } },
        {});
    return instance;
}

constexpr std::string_view MARKER = "FUZZ_MARKER_VALUE";

// The statement without its quoted identifiers: column aliases are the caller's names and belong there, quoted.
std::string outside_identifiers(std::string const& sql)
{
    std::string out;
    bool quoted = false;
    for (size_t i = 0; i < sql.size(); ++i) {
        if (sql[i] == '"') {
            if (quoted && i + 1 < sql.size() && sql[i + 1] == '"') {
                ++i;
                continue;
            }
            quoted = !quoted;
            continue;
        }
        if (!quoted)
            out += sql[i];
    }
    return out;
}

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view query(reinterpret_cast<char const*>(data), size);
    auto parsed = parse_query_string(query);
    if (parsed.is_error())
        return 0;
    for (auto action : { Action::Read, Action::Delete }) {
        auto planned = plan_table_request(cache(), action, "messages", parsed.value(), Preferences {}, nullptr);
        if (planned.is_error())
            continue;
        auto built = build_table_query(planned.value());
        // A value spelled like an identifier must still never be pasted into the statement; a name only quoted.
        if (query.find(MARKER) != std::string_view::npos && outside_identifiers(built.sql).find(MARKER) != std::string::npos)
            std::abort();
    }
    return 0;
}
