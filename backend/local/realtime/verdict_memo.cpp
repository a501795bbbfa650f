/*
 * Remembers visibility verdicts by relation, row key and subject, so that a later row with an
 * equal key needs no new check. A relation's key columns must be set before row_key can build the
 * key that find and remember share. The total in m_count has to equal the sum of the relations'
 * own counts, so whatever drops verdicts adjusts both.
 */
#include "verdict_memo.h"

namespace kivoro::backend::realtime {

// Also true for a relation stored with nullopt, which tells "not reusable" apart from "not looked
// up yet".
bool VerdictMemo::knows_key_columns(TableName const& relation) const
{
    return m_relations.contains(relation);
}

void VerdictMemo::set_key_columns(TableName const& relation, std::optional<std::vector<std::string>> columns)
{
    m_relations[relation].key_columns = std::move(columns);
}

std::optional<std::string> VerdictMemo::row_key(TableName const& relation, nlohmann::json const& row) const
{
    auto it = m_relations.find(relation);
    if (it == m_relations.end() || !it->second.key_columns)
        return std::nullopt;
    // A JSON array in column order: values 1 and "a" give [1,"a"], and the number 1 stays distinct
    // from the string "1". With an empty column list the key is [] for every row.
    nlohmann::json key = nlohmann::json::array();
    for (auto const& column : *it->second.key_columns) {
        auto value = row.find(column);
        // A key column missing from the decoded row (left out as unchanged) cannot be compared.
        if (value == row.end())
            return std::nullopt;
        key.push_back(*value);
    }
    return key.dump();
}

std::optional<bool> VerdictMemo::find(TableName const& relation, std::string const& row_key, std::string const& subject) const
{
    auto it = m_relations.find(relation);
    if (it == m_relations.end())
        return std::nullopt;
    auto row = it->second.verdicts.find(row_key);
    if (row == it->second.verdicts.end())
        return std::nullopt;
    auto verdict = row->second.find(subject);
    if (verdict == row->second.end())
        return std::nullopt;
    return verdict->second;
}

void VerdictMemo::remember(TableName const& relation, std::string const& row_key, std::vector<std::pair<std::string, bool>> const& verdicts,
    std::vector<TableName> const& reads)
{
    // Overwrites are counted as new, so 199,999 held plus 2 incoming clears the memo. This must
    // come before row is bound, because clearing destroys the row maps.
    if (m_count + verdicts.size() > MAX_VERDICTS)
        forget_verdicts();
    auto& entry = m_relations[relation];
    auto& row = entry.verdicts[row_key];
    for (auto const& [subject, visible] : verdicts) {
        if (row.insert_or_assign(subject, visible).second) {
            ++entry.count;
            ++m_count;
        }
    }
    entry.reads.insert(reads.begin(), reads.end());
}

void VerdictMemo::forget_readers_of(std::set<TableName> const& written)
{
    for (auto& [name, relation] : m_relations) {
        bool stale = false;
        for (auto const& table : written)
            stale = stale || relation.reads.contains(table);
        if (!stale)
            continue;
        // Take the relation's share off the total before zeroing it. The key columns stay, since
        // only data changed.
        m_count -= relation.count;
        relation.count = 0;
        relation.verdicts.clear();
        relation.reads.clear();
    }
}

void VerdictMemo::forget_verdicts()
{
    for (auto& [name, relation] : m_relations) {
        relation.count = 0;
        relation.verdicts.clear();
        relation.reads.clear();
    }
    m_count = 0;
}

void VerdictMemo::forget_all()
{
    m_relations.clear();
    m_count = 0;
}

}
