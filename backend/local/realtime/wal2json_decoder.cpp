/*
 * Turns a stream of wal2json messages into whole transactions. A "B" message opens m_open, row
 * changes and truncates add to it, and "C" moves it out to the caller, so messages must be fed in
 * stream order. Every other accepted message yields an empty optional. Row values pass through
 * read_tuple, which fills both the column list and the JSON row.
 */
#include "wal2json_decoder.h"

namespace kivoro::backend::realtime {

using nlohmann::json;

namespace {

constexpr uint32_t JSON_OID = 114;
constexpr uint32_t JSONB_OID = 3802;

// On an error, columns and out may already hold the earlier columns; feed then returns before the
// half-built change reaches m_open.
Result<void, DecodeError> read_tuple(json const& tuple, std::vector<ChangeColumn>* columns, json& out)
{
    if (!tuple.is_array())
        return DecodeError { "tuple is not an array" };
    for (auto const& column : tuple) {
        if (!column.is_object() || !column.contains("name") || !column["name"].is_string())
            return DecodeError { "column without a name" };
        std::string name = column["name"].get<std::string>();
        uint32_t oid = column.value("typeoid", 0u);
        json value = column.value("value", json());
        // These types arrive as text inside a JSON string. The string "[1,2]" in a jsonb column
        // becomes a real array, while text that does not parse is kept as the string.
        if ((oid == JSON_OID || oid == JSONB_OID) && value.is_string()) {
            json parsed = json::parse(value.get<std::string>(), nullptr, false);
            if (!parsed.is_discarded())
                value = std::move(parsed);
        }
        if (columns)
            columns->push_back(ChangeColumn { name, oid });
        out[name] = std::move(value);
    }
    return {};
}

}

std::vector<std::pair<std::string, std::string>> Wal2JsonDecoder::plugin_options()
{
    // feed relies on these: format 2 gives one object with an "action" per message, the
    // transaction option adds the "B" and "C" frames, and the type OIDs let read_tuple recognise
    // json columns.
    return {
        { "format-version", "2" },
        { "include-timestamp", "1" },
        { "include-type-oids", "1" },
        { "include-transaction", "1" },
        { "include-xids", "1" },
    };
}

std::string iso_commit_timestamp(std::string const& text)
{
    // The cluster runs with timezone UTC, so the offset is always "+00".
    std::string iso = text;
    if (auto space = iso.find(' '); space != std::string::npos)
        iso[space] = 'T';
    // Text with another ending keeps it, and an empty string passes through unchanged.
    if (iso.size() >= 3 && iso.compare(iso.size() - 3, 3, "+00") == 0)
        iso.replace(iso.size() - 3, 3, "Z");
    return iso;
}

Result<std::optional<CommittedTransaction>, DecodeError> Wal2JsonDecoder::feed(std::string_view message)
{
    json parsed = json::parse(message, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("action") || !parsed["action"].is_string())
        return DecodeError { "change message is not a wal2json object" };
    std::string action = parsed["action"].get<std::string>();

    if (action == "B") {
        // A new begin discards whatever an unfinished transaction had collected. Without an
        // unsigned xid the field stays 0.
        m_open = CommittedTransaction {};
        if (auto xid = parsed.find("xid"); xid != parsed.end() && xid->is_number_unsigned())
            m_open->xid = xid->get<uint32_t>();
        return std::optional<CommittedTransaction> {};
    }
    if (action == "C") {
        if (!m_open)
            return DecodeError { "commit without begin" };
        auto done = std::move(*m_open);
        m_open.reset();
        done.commit_timestamp = iso_commit_timestamp(parsed.value("timestamp", std::string {}));
        return std::optional<CommittedTransaction> { std::move(done) };
    }
    // A truncate adds no row change, but its table must still be listed as written so that
    // whatever depends on the table's contents can be invalidated.
    if (action == "T" && m_open && parsed.value("schema", json()).is_string() && parsed.value("table", json()).is_string())
        m_open->written_tables.insert(parsed["schema"].get<std::string>() + "." + parsed["table"].get<std::string>());
    if (action != "I" && action != "U" && action != "D")
        return std::optional<CommittedTransaction> {}; // truncate and logical messages are not published
    if (!m_open)
        return DecodeError { "change outside a transaction" };

    RowChange change;
    change.kind = action == "I" ? ChangeKind::Insert : action == "U" ? ChangeKind::Update : ChangeKind::Delete;
    if (!parsed.contains("schema") || !parsed["schema"].is_string() || !parsed.contains("table") || !parsed["table"].is_string())
        return DecodeError { "change without schema or table" };
    change.schema = parsed["schema"].get<std::string>();
    change.table = parsed["table"].get<std::string>();

    // A DELETE has no new tuple; its columns and values come from the identity below.
    if (change.kind != ChangeKind::Delete) {
        TRY(read_tuple(parsed.value("columns", json::array()), &change.columns, change.record));
    }
    if (parsed.contains("identity")) {
        std::vector<ChangeColumn> identity_columns;
        TRY(read_tuple(parsed["identity"], &identity_columns, change.old_record));
        // Unchanged out-of-line values are left out of an UPDATE's new tuple;
        // the full replica identity still has them.
        for (auto const& column : identity_columns) {
            // Example: an UPDATE brings id and title, and the identity holds id, title and body.
            // Only body is copied into the record and appended to the column list. For a DELETE
            // nothing is skipped, so the list is the whole identity.
            if (change.kind == ChangeKind::Update && change.record.contains(column.name))
                continue;
            if (change.kind == ChangeKind::Update)
                change.record[column.name] = change.old_record[column.name];
            change.columns.push_back(column);
        }
    }
    // Must precede the push, which moves the schema and table names away.
    m_open->written_tables.insert(change.schema + "." + change.table);
    m_open->changes.push_back(std::move(change));
    return std::optional<CommittedTransaction> {};
}

}
