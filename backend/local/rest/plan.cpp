/*
 * Turns a parsed REST request into a plan of checked names, or into the ApiError to send back,
 * without running anything itself. plan_table_request finds the table first, then checks
 * conditions, order and select against it, and last the body of an insert or update; plan_select
 * and plan_embed call each other to follow nested embeds. plan_call picks a function by its
 * argument names. The first failed check ends the planning. Plans keep raw pointers obtained from
 * the SchemaCache, so the cache must outlive them.
 */
#include "rest/plan.h"

#include <algorithm>
#include <set>

namespace kivoro::backend::rest {

namespace {

// 42P01 is PostgreSQL's own code for an undefined table; it goes out with 404, where a bad column
// gives 400.
ApiError unknown_table(std::string_view name)
{
    return ApiError { 404, "42P01", "relation \"public." + std::string(name) + "\" does not exist", std::nullopt, std::nullopt };
}

ApiError unknown_column(TableInfo const& table, std::string_view column)
{
    return ApiError { 400, "42703", "column " + table.name + "." + std::string(column) + " does not exist", std::nullopt, std::nullopt };
}

// Used for columns the client wants to write, whether named by the body or by the columns
// parameter; columns that are read or filtered on get 42703 instead.
ApiError unknown_payload_column(TableInfo const& table, std::string_view column)
{
    return ApiError { 400, "PGRST204", "Could not find the '" + std::string(column) + "' column of '" + table.name + "' in the schema cache",
        std::nullopt, std::nullopt };
}

ApiError bad_body(std::string details)
{
    return ApiError { 400, "PGRST102", "Empty or invalid json", std::move(details), std::nullopt };
}

Result<void, ApiError> check_column(TableInfo const& table, std::string const& column)
{
    if (!table.column(column))
        return unknown_column(table, column);
    return {};
}

// Walks the tree depth first and stops at the first unknown column. Only leaves name a column, so
// for and/or groups the check descends into the children.
Result<void, ApiError> check_conditions(TableInfo const& table, std::vector<Condition> const& conditions)
{
    for (auto const& condition : conditions) {
        if (condition.kind == Condition::Kind::Leaf)
            TRY(check_column(table, condition.filter.column));
        else
            TRY(check_conditions(table, condition.children));
    }
    return {};
}

// An empty hint accepts the key; otherwise it must be the key's name or the single column on the
// parent's side. For posts.author_id referencing users.id, an embed of users in posts matches the
// hint author_id, and an embed of posts in users matches id. A key over several columns can only
// be matched by its name.
bool hint_matches(ForeignKey const& key, std::string const& hint, bool many_to_one)
{
    if (hint.empty() || hint == key.name)
        return true;
    auto const& own_columns = many_to_one ? key.columns : key.foreign_columns;
    return own_columns.size() == 1 && own_columns.front() == hint;
}

Result<SelectPlan, ApiError> plan_select(SchemaCache const& cache, TableInfo const& table, std::vector<SelectItem> const& items, int depth);

// Looks for foreign keys between the two tables in both directions and plans the children against
// the embedded table. Exactly one key must remain: none gives PGRST200, several give PGRST201 and
// ask the client for a hint.
Result<SelectPlan::Embed, ApiError> plan_embed(SchemaCache const& cache, TableInfo const& parent, SelectItem const& item, int depth)
{
    auto const* target = cache.table(item.name);
    auto no_relationship = [&] {
        return ApiError { 400, "PGRST200", "Could not find a relationship between '" + parent.name + "' and '" + item.name + "' in the schema cache",
            "Searched for a foreign key relationship between '" + parent.name + "' and '" + item.name + "' in the schema 'public', but no matches were found.",
            std::nullopt };
    };
    if (!target)
        return no_relationship();

    std::vector<std::pair<ForeignKey const*, bool>> candidates;
    for (auto const& key : cache.foreign_keys()) {
        // A key from a table to itself passes both name tests, but the else keeps it from being
        // added twice. For staff.boss_id referencing staff.id, no hint or the hint boss_id gives
        // many-to-one, and the hint id gives the other direction.
        if (key.table == parent.name && key.foreign_table == target->name && hint_matches(key, item.hint, true))
            candidates.push_back({ &key, true });
        else if (key.table == target->name && key.foreign_table == parent.name && hint_matches(key, item.hint, false))
            candidates.push_back({ &key, false });
    }
    if (candidates.empty())
        return no_relationship();
    if (candidates.size() > 1)
        return ApiError { 300, "PGRST201", "Could not embed because more than one relationship was found for '" + parent.name + "' and '" + item.name + "'",
            std::nullopt, "Try changing '" + item.name + "' to one of the foreign key names, e.g. '" + item.name + "!" + candidates.front().first->name + "'" };

    SelectPlan::Embed embed;
    embed.alias = item.alias.empty() ? item.name : item.alias;
    embed.foreign_key = candidates.front().first;
    embed.many_to_one = candidates.front().second;
    embed.plan = TRY(plan_select(cache, *target, item.children, depth + 1));
    return embed;
}

// Resolves one level of the select list. Columns and embeds go to separate lists, so the order
// between a column and an embed is lost; repeated columns stay repeated.
Result<SelectPlan, ApiError> plan_select(SchemaCache const& cache, TableInfo const& table, std::vector<SelectItem> const& items, int depth)
{
    SelectPlan plan;
    plan.table = &table;
    // Used in place of an empty list, so a request without select and an embed written posts()
    // both return each column of their table.
    std::vector<SelectItem> star { SelectItem { SelectItem::Kind::Star, {}, {}, {}, {} } };
    for (auto const& item : items.empty() ? star : items) {
        switch (item.kind) {
        case SelectItem::Kind::Star:
            for (auto const& column : table.columns)
                plan.columns.push_back({ column.name, column.name });
            break;
        case SelectItem::Kind::Column:
            TRY(check_column(table, item.name));
            plan.columns.push_back({ item.name, item.alias.empty() ? item.name : item.alias });
            break;
        case SelectItem::Kind::Embed:
            plan.embeds.push_back(TRY(plan_embed(cache, table, item, depth)));
            break;
        }
    }
    return plan;
}

// Checks the body of an insert or update and returns the columns it writes.
Result<std::vector<std::string>, ApiError> payload_columns(TableInfo const& table, nlohmann::json const& body, QueryParams const& params, bool allow_array)
{
    // The names come from the columns parameter if given, else from the keys of the object or of
    // the first array element. An empty array or object is accepted and yields no columns.
    std::vector<std::string> columns;
    if (!params.columns.empty()) {
        columns = params.columns;
    } else if (body.is_object()) {
        for (auto const& [key, value] : body.items())
            columns.push_back(key);
    } else if (body.is_array() && allow_array) {
        if (!body.empty()) {
            if (!body.front().is_object())
                return bad_body("every element of the array must be an object");
            for (auto const& [key, value] : body.front().items())
                columns.push_back(key);
            // One column list serves all rows, so each element must have the keys of the first.
            // Comparing sets makes key order irrelevant: {a,b} and {b,a} pass, while {a} followed
            // by {a,b} is refused.
            std::set<std::string> expected(columns.begin(), columns.end());
            for (auto const& element : body) {
                if (!element.is_object())
                    return bad_body("every element of the array must be an object");
                std::set<std::string> keys;
                for (auto const& [key, value] : element.items())
                    keys.insert(key);
                if (keys != expected)
                    return ApiError { 400, "PGRST102", "All object keys must match", std::nullopt, std::nullopt };
            }
        }
    } else {
        return bad_body(allow_array ? "the body must be a JSON object or an array of objects" : "the body must be a JSON object");
    }
    for (auto const& column : columns)
        if (!table.column(column))
            return unknown_payload_column(table, column);
    return columns;
}

}

// Splits at commas, trims spaces and compares each token exactly. Unknown tokens are ignored, and
// a later token overrides an earlier one of its kind: "return=minimal, return=representation" ends
// as Representation.
Preferences parse_preferences(std::string_view header)
{
    Preferences preferences;
    while (!header.empty()) {
        auto comma = header.find(',');
        auto token = header.substr(0, comma);
        header = comma == std::string_view::npos ? std::string_view {} : header.substr(comma + 1);
        while (!token.empty() && token.front() == ' ')
            token.remove_prefix(1);
        while (!token.empty() && token.back() == ' ')
            token.remove_suffix(1);
        if (token == "return=representation")
            preferences.return_kind = Preferences::Return::Representation;
        else if (token == "return=minimal")
            preferences.return_kind = Preferences::Return::Minimal;
        else if (token == "return=headers-only")
            preferences.return_kind = Preferences::Return::HeadersOnly;
        else if (token == "resolution=merge-duplicates")
            preferences.resolution = Preferences::Resolution::MergeDuplicates;
        else if (token == "resolution=ignore-duplicates")
            preferences.resolution = Preferences::Resolution::IgnoreDuplicates;
        else if (token == "missing=default")
            preferences.missing_default = true;
    }
    return preferences;
}

// body is read only for Insert and Update, which refuse null. The select list is planned for
// writes too, so an unknown column there fails the write even when no rows are to be returned.
Result<TablePlan, ApiError> plan_table_request(SchemaCache const& cache, Action action, std::string_view table_name, QueryParams const& params,
    Preferences const& preferences, nlohmann::json const* body)
{
    auto const* table = cache.table(table_name);
    if (!table)
        return unknown_table(table_name);

    TablePlan plan;
    plan.action = action;
    plan.table = table;
    plan.conditions = params.conditions;
    plan.order = params.order;
    plan.limit = params.limit;
    plan.offset = params.offset;
    TRY(check_conditions(*table, plan.conditions));
    for (auto const& term : plan.order)
        TRY(check_column(*table, term.column));
    plan.select = TRY(plan_select(cache, *table, params.select ? *params.select : std::vector<SelectItem> {}, 0));
    plan.returning = action == Action::Read || preferences.return_kind == Preferences::Return::Representation;

    switch (action) {
    case Action::Read:
    case Action::Delete:
        break;
    case Action::Insert: {
        if (!body)
            return bad_body("an insert needs a body");
        plan.payload_columns = TRY(payload_columns(*table, *body, params, true));
        // A single object is wrapped so that an insert payload has one shape: {"a":1} becomes
        // [{"a":1}].
        plan.payload = body->is_array() ? body->dump() : nlohmann::json::array({ *body }).dump();
        plan.resolution = preferences.resolution;
        if (plan.resolution != Preferences::Resolution::None) {
            // on_conflict counts only when a resolution was asked for. It replaces the primary
            // key, and with neither there is no target on which to detect a duplicate.
            plan.conflict_columns = params.on_conflict.empty() ? table->primary_key : params.on_conflict;
            if (plan.conflict_columns.empty())
                return ApiError { 400, "PGRST103", "An upsert needs on_conflict or a primary key", std::nullopt, std::nullopt };
            for (auto const& column : plan.conflict_columns)
                TRY(check_column(*table, column));
        }
        break;
    }
    case Action::Update:
        if (!body)
            return bad_body("an update needs a body");
        plan.payload_columns = TRY(payload_columns(*table, *body, params, false));
        plan.payload = body->dump();
        break;
    }
    return plan;
}

// Takes the first function of that name whose parameters fit the given keys, so the cache's order
// decides when several overloads fit.
Result<CallPlan, ApiError> plan_call(SchemaCache const& cache, std::string_view function_name, nlohmann::json const& body)
{
    if (!body.is_object())
        return bad_body("a function call takes a JSON object of named arguments");
    std::vector<std::string> given;
    for (auto const& [key, value] : body.items())
        given.push_back(key);

    for (auto const* function : cache.functions(function_name)) {
        // Each given key must name a parameter, and each parameter without a default must be
        // given. For f(a, b default 1), {"a":1} fits, {"b":2} lacks a, and {"a":1,"c":2} has an
        // unknown key.
        bool fits = std::all_of(given.begin(), given.end(), [&](auto const& name) {
            return std::any_of(function->args.begin(), function->args.end(), [&](auto const& arg) { return arg.name == name; });
        });
        fits = fits && std::all_of(function->args.begin(), function->args.end(), [&](auto const& arg) {
            return arg.has_default || body.contains(arg.name);
        });
        if (!fits)
            continue;
        CallPlan plan;
        plan.function = function;
        for (auto const& arg : function->args) {
            // An omitted argument gets no entry, which the fit test allows only where a default
            // exists. A JSON null differs: it stays in the plan with an empty optional.
            auto it = body.find(arg.name);
            if (it == body.end())
                continue;
            std::optional<std::string> value;
            // Strings lose their JSON quotes and other values become JSON text: "x" gives x, 5
            // gives 5, [1,2] gives [1,2].
            if (it->is_string())
                value = it->get<std::string>();
            else if (!it->is_null())
                value = it->dump();
            plan.args.push_back({ &arg, std::move(value) });
        }
        return plan;
    }
    std::string signature;
    for (auto const& name : given)
        signature += (signature.empty() ? "" : ", ") + name;
    return ApiError { 404, "PGRST202", "Could not find the function public." + std::string(function_name) + "(" + signature + ") in the schema cache",
        "Searched for the function public." + std::string(function_name) + " with the given named arguments, but no matches were found in the schema cache.",
        std::nullopt };
}

}
