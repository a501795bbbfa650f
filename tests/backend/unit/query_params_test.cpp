/*
 * Parses REST query strings and compares the result with short readable text. Two describe helpers
 * turn condition trees and select lists back into strings, so a table of cases can state a whole
 * nested structure on one line. The remaining tests read ordering, paging and write options
 * directly, and check that malformed or extremely nested input gives an error.
 */
#include "rest/query_params.h"

#include <gtest/gtest.h>

using namespace kivoro::backend::rest;

namespace {

// Renders a condition tree by recursion: a leaf becomes "column op value", a group becomes
// and(...) or or(...) around its children. A negated node at either level gets a leading "not ".
std::string describe(Condition const& condition)
{
    if (condition.kind == Condition::Kind::Leaf) {
        // Indexed by the numeric value of FilterOp, so the order must match that enum; inserting
        // an operator in one place only would mislabel results or read past the end.
        static char const* names[] = { "eq", "neq", "lt", "lte", "gt", "gte", "like", "ilike", "in", "is" };
        std::string out = (condition.negated ? "not " : "") + condition.filter.column + " " + names[static_cast<int>(condition.filter.op)] + " ";
        if (condition.filter.op == FilterOp::In) {
            // List items are joined with "|" instead of a comma, so that [a,b|plain] clearly shows
            // two items, the first containing a comma.
            out += "[";
            for (size_t i = 0; i < condition.filter.values.size(); ++i)
                out += (i ? "|" : "") + condition.filter.values[i];
            return out + "]";
        }
        return out + condition.filter.value;
    }
    // The explicit std::string is needed because two plain character pointers cannot be added
    // together.
    std::string out = std::string(condition.negated ? "not " : "") + (condition.kind == Condition::Kind::And ? "and(" : "or(");
    for (size_t i = 0; i < condition.children.size(); ++i)
        out += (i ? ", " : "") + describe(condition.children[i]);
    return out + ")";
}

// Rebuilds the select syntax as alias:name!hint(children), leaving out absent parts. It calls
// itself for embeds, so "a:b,c(d(e))" should come back unchanged.
std::string describe(std::vector<SelectItem> const& items)
{
    std::string out;
    for (auto const& item : items) {
        if (!out.empty())
            out += ",";
        if (item.kind == SelectItem::Kind::Star) {
            out += "*";
            continue;
        }
        if (!item.alias.empty())
            out += item.alias + ":";
        out += item.name;
        if (!item.hint.empty())
            out += "!" + item.hint;
        if (item.kind == SelectItem::Kind::Embed)
            out += "(" + describe(item.children) + ")";
    }
    return out;
}

}

TEST(QueryParams, FiltersParseIntoTypedConditions)
{
    // Only the first dot after the operator splits the text, so "eq.a.b.c" keeps "a.b.c" as its
    // value. A "+" decodes to a space, "*" in a like pattern becomes "%", and double quotes let a
    // list item contain commas, brackets or escaped quotes.
    struct Case {
        char const* query;
        char const* expected;
    } const cases[] = {
        { "id=eq.5", "id eq 5" },
        { "username=eq.Ana+Paula", "username eq Ana Paula" },
        { "username=eq.a%2Cb%28c%29", "username eq a,b(c)" },
        { "username=eq.a.b.c", "username eq a.b.c" },
        { "username=eq.", "username eq " },
        { "created_at=lt.2024-01-01T00:00:00.000Z", "created_at lt 2024-01-01T00:00:00.000Z" },
        { "expires_at=gt.2024-01-01T00%3A00%3A00Z", "expires_at gt 2024-01-01T00:00:00Z" },
        { "revoked=not.eq.true", "not revoked eq true" },
        { "name=like.*ana*", "name like %ana%" },
        { "edited_at=is.NULL", "edited_at is null" },
        { "id=in.(a,b,c)", "id in [a|b|c]" },
        { "id=in.()", "id in []" },
        { "name=in.(\"a,b\",\"say \\\"hi\\\"\",plain)", "name in [a,b|say \"hi\"|plain]" },
        { "or=(requester_id.eq.u1,addressee_id.eq.u1)", "or(requester_id eq u1, addressee_id eq u1)" },
        { "or=(a.eq.1,and(b.eq.2,c.not.in.(3,4)))", "or(a eq 1, and(b eq 2, not c in [3|4]))" },
        { "not.and=(a.eq.\"x,y)\",b.is.true)", "not and(a eq x,y), b is true)" },
    };
    for (auto const& [query, expected] : cases) {
        auto parsed = parse_query_string(query);
        ASSERT_FALSE(parsed.is_error()) << query << ": " << parsed.error().message << " " << parsed.error().details;
        // Each query holds one top-level parameter, and even a whole or/and group must count as a
        // single condition with its members as children.
        ASSERT_EQ(parsed.value().conditions.size(), 1u) << query;
        EXPECT_EQ(describe(parsed.value().conditions[0]), expected) << query;
    }
}

TEST(QueryParams, SelectOrderLimitAndWriteOptions)
{
    // Parameters with a reserved meaning must go to their own fields and not turn into column
    // filters. The encoded quotes around a and b decode to quoted identifiers, whose quotes are
    // then dropped.
    auto parsed = parse_query_string("select=profile_id,role,profiles(username,avatar_url)&order=created_at.desc.nullslast,id&limit=50&offset=10"
                                     "&on_conflict=id&columns=%22a%22,%22b%22&apikey=secret");
    ASSERT_FALSE(parsed.is_error()) << parsed.error().details;
    auto const& params = parsed.value();
    EXPECT_EQ(describe(*params.select), "profile_id,role,profiles(username,avatar_url)");
    ASSERT_EQ(params.order.size(), 2u);
    EXPECT_TRUE(params.order[0].descending);
    EXPECT_EQ(params.order[0].nulls_first, false);
    EXPECT_FALSE(params.order[1].descending);
    EXPECT_EQ(params.limit, 50);
    EXPECT_EQ(params.offset, 10);
    EXPECT_EQ(params.on_conflict, std::vector<std::string> { "id" });
    EXPECT_EQ(params.columns, (std::vector<std::string> { "a", "b" }));
    EXPECT_TRUE(params.conditions.empty()) << "the API key is never a filter";

    // Empty text means every column, just like "*", and spaces around names are trimmed. The last
    // case embeds inside an embed to exercise the recursion.
    struct Case {
        char const* select;
        char const* expected;
    } const selects[] = {
        { "", "*" },
        { "*", "*" },
        { " id , name ", "id,name" },
        { "servers(id,name,color,owner_id,icon_url,join_sound_url)", "servers(id,name,color,owner_id,icon_url,join_sound_url)" },
        { "who:profiles!server_members_profile_id_fkey(*)", "who:profiles!server_members_profile_id_fkey(*)" },
        { "a:b,c(d(e))", "a:b,c(d(e))" },
    };
    for (auto const& [select, expected] : selects) {
        auto items = parse_select(select);
        ASSERT_FALSE(items.is_error()) << select << ": " << items.error().details;
        EXPECT_EQ(describe(items.value()), expected) << select;
    }
}

TEST(QueryParams, MalformedInputIsAParseError)
{
    // Covers unclosed or missing brackets, unknown operators, stray commas, repeated select, bad
    // percent escapes and empty names. The long limit has twenty digits and does not fit in 64
    // bits, so overflow must be an error and not a wrapped number.
    char const* const bad[] = {
        "id=in.(a,b",
        "id=in.a,b",
        "id=in.(\"a)",
        "id=zz.1",
        "id=eq",
        "id=not.1",
        "id=is.maybe",
        "or=(a.eq.1",
        "or=a.eq.1",
        "or=(a.eq.1)x",
        "or=(a)",
        "or=()",
        "select=a(",
        "select=a,,b",
        "select=a::text",
        "select=a!hint",
        "select=:x",
        "select=a&select=b",
        "order=a.sideways",
        "order=",
        "limit=abc",
        "limit=-1",
        "limit=99999999999999999999",
        "username=eq.%G1",
        "username=eq.%4",
        "servers.name=eq.x",
        "=eq.x",
        "on_conflict=",
    };
    for (auto const* query : bad) {
        auto parsed = parse_query_string(query);
        EXPECT_TRUE(parsed.is_error()) << query;
        // The check above is non-fatal so the remaining strings still run; this guard keeps
        // error() from being read on a successful parse.
        if (parsed.is_error())
            EXPECT_FALSE(parsed.error().message.empty()) << query;
    }
}

TEST(QueryParams, DeepNestingIsRefusedNotOverflowed)
{
    // None of the 5000 groups is closed, so the input would be an error in any case. The exact
    // text checked below shows that the depth limit stopped it, before recursion could use up the
    // stack.
    std::string query = "or=(";
    for (int i = 0; i < 5000; ++i)
        query += "or(";
    auto parsed = parse_query_string(query);
    ASSERT_TRUE(parsed.is_error());
    EXPECT_EQ(parsed.error().details, "conditions are nested too deeply");

    std::string select = "select=";
    for (int i = 0; i < 5000; ++i)
        select += "a(";
    EXPECT_TRUE(parse_query_string(select).is_error());
}
