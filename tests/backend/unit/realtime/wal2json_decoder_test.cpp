#include "realtime/wal2json_decoder.h"

#include <gtest/gtest.h>

using namespace kivoro::backend::realtime;
using nlohmann::json;

namespace {

std::optional<CommittedTransaction> feed_all(Wal2JsonDecoder& decoder, std::vector<std::string> const& lines)
{
    std::optional<CommittedTransaction> last;
    for (auto const& line : lines) {
        auto result = decoder.feed(line);
        if (result.is_error()) {
            ADD_FAILURE() << result.error().reason << " at " << line;
            return std::nullopt;
        }
        if (auto& done = result.value())
            last = std::move(done);
    }
    return last;
}

// As wal2json (format-version 2, types and timestamps) wrote them for a table
// with replica identity full and an out-of-line text column "big".
std::vector<std::string> const TRANSACTION {
    R"({"action":"B","timestamp":"2026-12-16 09:34:42.469047+00"})",
    R"({"action":"I","schema":"public","table":"t","columns":[{"name":"id","type":"integer","typeoid":23,"value":1},{"name":"j","type":"jsonb","typeoid":3802,"value":"{\"a\": 1}"},{"name":"big","type":"text","typeoid":25,"value":"long"}]})",
    R"({"action":"U","schema":"public","table":"t","columns":[{"name":"id","type":"integer","typeoid":23,"value":1},{"name":"j","type":"jsonb","typeoid":3802,"value":"{\"a\": 2}"}],"identity":[{"name":"id","type":"integer","typeoid":23,"value":1},{"name":"j","type":"jsonb","typeoid":3802,"value":"{\"a\": 1}"},{"name":"big","type":"text","typeoid":25,"value":"long"}]})",
    R"({"action":"D","schema":"public","table":"t","identity":[{"name":"id","type":"integer","typeoid":23,"value":1},{"name":"j","type":"jsonb","typeoid":3802,"value":"{\"a\": 2}"},{"name":"big","type":"text","typeoid":25,"value":"long"}]})",
    R"({"action":"C","timestamp":"2026-12-16 09:34:42.469047+00"})",
};

}

TEST(Wal2JsonDecoder, AssemblesATransactionOfRowChanges)
{
    Wal2JsonDecoder decoder;
    auto transaction = feed_all(decoder, TRANSACTION);
    ASSERT_TRUE(transaction);
    EXPECT_EQ(transaction->commit_timestamp, "2026-12-16T09:34:42.469047Z");
    ASSERT_EQ(transaction->changes.size(), 3u);

    auto const& insert = transaction->changes[0];
    EXPECT_EQ(insert.kind, ChangeKind::Insert);
    EXPECT_EQ(insert.record, json::parse(R"({"id":1,"j":{"a":1},"big":"long"})"));
    EXPECT_EQ(insert.columns.size(), 3u);

    // The unchanged out-of-line column comes back from the replica identity.
    auto const& update = transaction->changes[1];
    EXPECT_EQ(update.record, json::parse(R"({"id":1,"j":{"a":2},"big":"long"})"));
    EXPECT_EQ(update.old_record["j"], json::parse(R"({"a":1})"));
    EXPECT_EQ(update.columns.size(), 3u);

    auto const& deletion = transaction->changes[2];
    EXPECT_EQ(deletion.kind, ChangeKind::Delete);
    EXPECT_EQ(deletion.visible_row()["id"], 1);
    EXPECT_EQ(deletion.columns.size(), 3u);
}

TEST(Wal2JsonDecoder, ReportsMessagesOutsideATransaction)
{
    std::vector<std::pair<std::string, char const*>> cases {
        { "garbage", "not a wal2json object" },
        { R"({"action":"C"})", "commit without begin" },
        { R"({"action":"I","schema":"public","table":"t","columns":[]})", "outside a transaction" },
    };
    for (auto const& [line, reason] : cases) {
        Wal2JsonDecoder decoder;
        auto result = decoder.feed(line);
        ASSERT_TRUE(result.is_error()) << line;
        EXPECT_NE(result.error().reason.find(reason), std::string::npos) << result.error().reason;
    }
}

// Remembered verdicts are forgotten by the tables a transaction wrote, truncates included;
// the id lets the checks wait until the transaction is visible.
TEST(Wal2JsonDecoder, ListsEveryTableATransactionWroteAndItsId)
{
    Wal2JsonDecoder decoder;
    auto transaction = feed_all(decoder, {
        R"({"action":"B","xid":601,"timestamp":"2026-12-16 09:34:42.469047+00"})",
        R"({"action":"I","schema":"public","table":"t","columns":[{"name":"id","type":"integer","typeoid":23,"value":1}]})",
        R"({"action":"T","schema":"public","table":"members"})",
        R"({"action":"C","timestamp":"2026-12-16 09:34:42.469047+00"})",
    });
    ASSERT_TRUE(transaction);
    EXPECT_EQ(transaction->changes.size(), 1u);
    EXPECT_EQ(transaction->written_tables, (std::set<std::string> { "public.t", "public.members" }));
    EXPECT_EQ(transaction->xid, 601u);
}
