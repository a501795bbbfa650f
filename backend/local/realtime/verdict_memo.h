#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace kivoro::backend::realtime {

// "schema.table"
using TableName = std::string;

// Row-level security verdicts the change feed already paid for, reused for later
// rows of the same table that agree on every column the policies read. A
// relation's verdicts are forgotten as soon as a committed change touches a
// table its checks read, and all of them when the schema changes, so a reused
// verdict is the one the policies would give again. Used by the feed's thread only.
class VerdictMemo {
public:
    static constexpr size_t MAX_VERDICTS = 200'000;

    // Key columns of a relation: the columns its read policies look at, or
    // nullopt when its verdicts must never be reused.
    bool knows_key_columns(TableName const&) const;
    void set_key_columns(TableName const&, std::optional<std::vector<std::string>>);

    // The part of a row its verdicts depend on; nullopt when they are not reused.
    std::optional<std::string> row_key(TableName const&, nlohmann::json const& row) const;

    std::optional<bool> find(TableName const&, std::string const& row_key, std::string const& subject) const;
    // Verdicts on one row key, with every table the checks that gave them read.
    void remember(TableName const&, std::string const& row_key, std::vector<std::pair<std::string, bool>> const& verdicts,
        std::vector<TableName> const& reads);

    // Called with every table a committed transaction wrote, before its changes are delivered.
    void forget_readers_of(std::set<TableName> const& written);
    void forget_verdicts();
    // After a schema change: key columns too.
    void forget_all();

private:
    struct Relation {
        std::optional<std::vector<std::string>> key_columns;
        std::set<TableName> reads;
        std::unordered_map<std::string, std::unordered_map<std::string, bool>> verdicts; // row key -> subject -> visible
        size_t count { 0 };
    };
    std::map<TableName, Relation> m_relations;
    size_t m_count { 0 };
};

}
