/*
 * Parses the query string of a REST request into QueryParams, or stops at the first mistake with a
 * QueryParseError. parse_query_string splits the text into pairs and sends each to a parser by its
 * key; a key it does not know is taken as a column filter. Within one value the nested parsers
 * share a Cursor by reference, each leaving it just after what it read, so the caller can judge
 * the next character. Select lists and logic trees recurse with a depth count, while embeds and
 * filter terms are counted once the trees are built.
 */
#include "rest/query_params.h"
#include "server/query_string.h"

#include <algorithm>
#include <cctype>

namespace kivoro::backend::rest {

namespace {

QueryParseError parse_error(std::string message, std::string details = {})
{
    return QueryParseError { std::move(message), std::move(details) };
}

// Decides where an unquoted name ends: at punctuation of the query grammar, whitespace or a
// control character, so a-b is one name and a.b stops after a. The casts are needed because the
// cctype functions are undefined for negative char values.
bool is_name_char(char c)
{
    switch (c) {
    case ',': case '.': case ':': case '(': case ')': case '!': case '"': case '*': case '\\':
        return false;
    default:
        return !std::iscntrl(static_cast<unsigned char>(c)) && !std::isspace(static_cast<unsigned char>(c));
    }
}

// A small cursor over the text being parsed.
struct Cursor {
    std::string_view text;
    size_t at { 0 };

    bool done() const { return at >= text.size(); }
    char peek() const { return done() ? '\0' : text[at]; }
    // peek returns NUL at the end, so done() is asked too; otherwise taking a NUL there would move
    // the cursor past the text.
    bool take(char c)
    {
        if (peek() != c || done())
            return false;
        ++at;
        return true;
    }
    void skip_spaces()
    {
        while (!done() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
    }
    // Returns an empty string when no name can be read, which callers treat as an error. The
    // cursor then stays put, so where() points to the place where the name should begin.
    std::string name()
    {
        // A quoted name may hold any character but its quote; clients quote the `columns` list.
        if (peek() == '"') {
            std::string quoted;
            for (size_t i = at + 1; i < text.size(); ++i) {
                if (text[i] == '"') {
                    // An empty quoted name, a NUL inside it or no closing quote all count as no
                    // name. A backslash is an ordinary character here, unlike in read_value.
                    if (quoted.empty())
                        return {};
                    at = i + 1;
                    return quoted;
                }
                if (text[i] == '\0')
                    return {};
                quoted += text[i];
            }
            return {};
        }
        size_t start = at;
        while (!done() && is_name_char(text[at]))
            ++at;
        return std::string(text.substr(start, at - start));
    }
    std::string where() const { return "at position " + std::to_string(at + 1) + " of \"" + std::string(text.substr(0, 200)) + "\""; }
};

Result<std::vector<SelectItem>, QueryParseError> parse_select_list(Cursor& cursor, int depth);

// Reads alias:name!hint(children), where only the name is required, or a bare star. For
// author:users!author_id(name) the alias is author, the table users, the hint author_id, and name
// is the only child.
Result<SelectItem, QueryParseError> parse_select_item(Cursor& cursor, int depth)
{
    cursor.skip_spaces();
    SelectItem item;
    if (cursor.take('*')) {
        item.kind = SelectItem::Kind::Star;
        return item;
    }
    item.name = cursor.name();
    if (item.name.empty())
        return parse_error("failed to parse select parameter", "expected a column name " + cursor.where());
    cursor.skip_spaces();
    // One colon ends an alias, two start a cast. In n:id the alias is n; in id::text this test
    // fails, and the colon still waiting is refused below as a cast.
    if (cursor.peek() == ':' && (cursor.at + 1 >= cursor.text.size() || cursor.text[cursor.at + 1] != ':')) {
        cursor.take(':');
        cursor.skip_spaces();
        item.alias = std::move(item.name);
        item.name = cursor.name();
        if (item.name.empty())
            return parse_error("failed to parse select parameter", "expected a column name after the alias " + cursor.where());
        cursor.skip_spaces();
    }
    if (cursor.peek() == ':')
        return parse_error("failed to parse select parameter", "casts are not supported " + cursor.where());
    if (cursor.take('!')) {
        item.hint = cursor.name();
        if (item.hint.empty())
            return parse_error("failed to parse select parameter", "expected a relationship hint after '!' " + cursor.where());
        cursor.skip_spaces();
    }
    if (cursor.take('(')) {
        // The top list has depth 0, so with a limit of 2, a(b(c)) passes and a(b(c(d))) fails at
        // c. Checking before the recursion is what bounds it.
        if (depth >= MAX_EMBED_DEPTH)
            return parse_error("failed to parse select parameter", "embedding is nested more than " + std::to_string(MAX_EMBED_DEPTH) + " levels deep");
        item.kind = SelectItem::Kind::Embed;
        if (cursor.peek() == ')')
            cursor.take(')');
        else {
            item.children = TRY(parse_select_list(cursor, depth + 1));
            if (!cursor.take(')'))
                return parse_error("failed to parse select parameter", "expected ')' " + cursor.where());
        }
        return item;
    }
    if (!item.hint.empty())
        return parse_error("failed to parse select parameter", "a relationship hint needs an embedded list " + cursor.where());
    return item;
}

// Stops at the first character that is not a comma without judging it: a nested caller expects ')'
// there, parse_select the end of the text. A trailing comma fails because another item must
// follow.
Result<std::vector<SelectItem>, QueryParseError> parse_select_list(Cursor& cursor, int depth)
{
    std::vector<SelectItem> items;
    for (;;) {
        items.push_back(TRY(parse_select_item(cursor, depth)));
        cursor.skip_spaces();
        if (!cursor.take(','))
            return items;
    }
}

struct OperatorName {
    std::string_view name;
    FilterOp op;
};
// Names are matched exactly, so EQ is unknown. An operator added here goes through the default
// branch of parse_operation unless it gets a case of its own.
constexpr OperatorName OPERATORS[] = {
    { "eq", FilterOp::Eq }, { "neq", FilterOp::Neq }, { "lt", FilterOp::Lt }, { "lte", FilterOp::Lte }, { "gt", FilterOp::Gt },
    { "gte", FilterOp::Gte }, { "like", FilterOp::Like }, { "ilike", FilterOp::Ilike }, { "in", FilterOp::In }, { "is", FilterOp::Is },
};

// Reads one value of an `in` list or a logic tree: quoted with backslash escapes, or up to the next ',' or ')'.
Result<std::string, QueryParseError> read_value(Cursor& cursor)
{
    std::string value;
    if (cursor.take('"')) {
        for (;;) {
            if (cursor.done())
                return parse_error("failed to parse filter value", "unterminated quoted value " + cursor.where());
            char c = cursor.text[cursor.at++];
            if (c == '"')
                return value;
            // A backslash makes the next character literal, so a quoted value can contain a quote:
            // "a\"b" reads as a"b.
            if (c == '\\' && !cursor.done())
                c = cursor.text[cursor.at++];
            value += c;
        }
    }
    // Unquoted text is kept as it stands, spaces included: (a, b) gives "a" and " b", and (a,,b)
    // has an empty value in the middle.
    while (!cursor.done() && cursor.peek() != ',' && cursor.peek() != ')')
        value += cursor.text[cursor.at++];
    return value;
}

// Empty brackets are accepted as an empty list. The size is checked before the next value is read,
// so exactly MAX_IN_VALUES values pass and one more fails.
Result<std::vector<std::string>, QueryParseError> parse_in_list(Cursor& cursor)
{
    if (!cursor.take('('))
        return parse_error("failed to parse filter (in)", "the list must be written (a,b,c) " + cursor.where());
    std::vector<std::string> values;
    if (cursor.take(')'))
        return values;
    for (;;) {
        if (values.size() == MAX_IN_VALUES)
            return parse_error("failed to parse filter (in)", "more than " + std::to_string(MAX_IN_VALUES) + " values in one list");
        values.push_back(TRY(read_value(cursor)));
        if (cursor.take(')'))
            return values;
        if (!cursor.take(','))
            return parse_error("failed to parse filter (in)", "expected ',' or ')' " + cursor.where());
    }
}

// Lets clients write * as the wildcard, since % has to be percent-encoded in a URL: jo* becomes
// jo%. A % already present stays as it is.
std::string like_pattern(std::string value)
{
    for (auto& c : value)
        if (c == '*')
            c = '%';
    return value;
}

// Parses `[not.]op.value` for a column; inside a logic tree the value ends at ',' or ')'.
Result<Condition, QueryParseError> parse_operation(std::string column, Cursor& cursor, bool in_logic)
{
    // For not.eq.5 the result is Eq with the value 5 and negated set. Only one not is read; a
    // second is looked up as an operator and refused.
    Condition condition;
    condition.filter.column = std::move(column);
    auto word = cursor.name();
    if (word == "not") {
        if (!cursor.take('.'))
            return parse_error("failed to parse filter", "expected an operator after not " + cursor.where());
        condition.negated = true;
        word = cursor.name();
    }
    auto known = std::find_if(std::begin(OPERATORS), std::end(OPERATORS), [&](auto const& o) { return o.name == word; });
    if (known == std::end(OPERATORS))
        return parse_error("failed to parse filter (" + word.substr(0, 40) + ")", "unknown operator " + cursor.where());
    condition.filter.op = known->op;
    if (!cursor.take('.'))
        return parse_error("failed to parse filter (" + word + ")", "expected '.' and a value " + cursor.where());

    switch (known->op) {
    case FilterOp::In:
        condition.filter.values = TRY(parse_in_list(cursor));
        break;
    case FilterOp::Is: {
        auto value = in_logic ? TRY(read_value(cursor)) : std::string(cursor.text.substr(cursor.at));
        if (!in_logic)
            cursor.at = cursor.text.size();
        std::string lower;
        for (char c : value)
            lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The operand is a keyword, not a value, so only these words pass; is.NULL is stored as
        // null.
        if (lower != "null" && lower != "true" && lower != "false" && lower != "unknown")
            return parse_error("failed to parse filter (is)", "is accepts null, true, false or unknown");
        condition.filter.value = lower;
        break;
    }
    default: {
        std::string value;
        if (in_logic) {
            value = TRY(read_value(cursor));
        } else {
            // Outside a logic tree the value is the whole rest, so eq.a,b compares with a,b, and
            // quotes belong to the value. Moving the cursor to the end tells parse_filter that
            // nothing is left over.
            value = std::string(cursor.text.substr(cursor.at));
            cursor.at = cursor.text.size();
        }
        condition.filter.value = (known->op == FilterOp::Like || known->op == FilterOp::Ilike) ? like_pattern(std::move(value)) : std::move(value);
        break;
    }
    }
    return condition;
}

Result<Condition, QueryParseError> parse_logic_body(Condition::Kind kind, bool negated, Cursor& cursor, int depth);

// Reads one entry of a group: a nested group, or a column with its operation. A not in front may
// only negate a group; a single condition is negated after its column, as in age.not.gt.5.
Result<Condition, QueryParseError> parse_logic_item(Cursor& cursor, int depth)
{
    cursor.skip_spaces();
    bool negated = false;
    auto word = cursor.name();
    if (word == "not" && cursor.take('.')) {
        negated = true;
        word = cursor.name();
    }
    // The bracket decides: or( opens a group, while or.eq.1 is a filter on a column called or.
    if ((word == "or" || word == "and") && cursor.peek() == '(')
        return parse_logic_body(word == "or" ? Condition::Kind::Or : Condition::Kind::And, negated, cursor, depth + 1);
    if (negated)
        return parse_error("failed to parse logic tree", "not must precede and/or or an operator " + cursor.where());
    if (word.empty())
        return parse_error("failed to parse logic tree", "expected a column name " + cursor.where());
    if (!cursor.take('.'))
        return parse_error("failed to parse logic tree", "expected '.' after the column " + cursor.where());
    return parse_operation(std::move(word), cursor, true);
}

// Reads a bracketed group: (age.lt.18,and(a.eq.1,b.eq.2)) gives a leaf and a nested And with two
// leaves. Empty brackets fail because each entry needs a column name, so a parsed group has at
// least one child.
Result<Condition, QueryParseError> parse_logic_body(Condition::Kind kind, bool negated, Cursor& cursor, int depth)
{
    // The outermost group has depth 0, so 17 nested groups are accepted. The bound also keeps
    // later recursive walks of the tree shallow.
    if (depth > 16)
        return parse_error("failed to parse logic tree", "conditions are nested too deeply");
    if (!cursor.take('('))
        return parse_error("failed to parse logic tree", "expected '(' " + cursor.where());
    Condition condition;
    condition.kind = kind;
    condition.negated = negated;
    for (;;) {
        condition.children.push_back(TRY(parse_logic_item(cursor, depth)));
        cursor.skip_spaces();
        if (cursor.take(')'))
            return condition;
        if (!cursor.take(','))
            return parse_error("failed to parse logic tree", "expected ',' or ')' " + cursor.where());
    }
}

// Needs at least one name; a trailing comma fails as an empty name, and duplicates are kept. The
// parameter argument only serves the messages.
Result<std::vector<std::string>, QueryParseError> parse_name_list(std::string_view text, char const* parameter)
{
    std::vector<std::string> names;
    Cursor cursor { text };
    for (;;) {
        cursor.skip_spaces();
        auto name = cursor.name();
        if (name.empty())
            return parse_error(std::string("failed to parse ") + parameter + " parameter", "expected a column name " + cursor.where());
        names.push_back(std::move(name));
        cursor.skip_spaces();
        if (cursor.done())
            return names;
        if (!cursor.take(','))
            return parse_error(std::string("failed to parse ") + parameter + " parameter", "expected ',' " + cursor.where());
    }
}

Result<long long, QueryParseError> parse_count(std::string_view text, char const* parameter)
{
    // Eighteen digits stay below 10^18, which fits in a long long, so the sum below cannot
    // overflow. Leading zeros count towards the length; signs and spaces are refused.
    if (text.empty() || text.size() > 18)
        return parse_error(std::string("\"") + parameter + "\" must be a non-negative integer");
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return parse_error(std::string("\"") + parameter + "\" must be a non-negative integer");
        value = value * 10 + (c - '0');
    }
    return value;
}

}

// Counts embeds at every level: a(id,b(id)),c(id) gives 3.
static size_t count_embeds(std::vector<SelectItem> const& items)
{
    size_t count = 0;
    for (auto const& item : items)
        if (item.kind == SelectItem::Kind::Embed)
            count += 1 + count_embeds(item.children);
    return count;
}

// Counts leaves only: (a.eq.1,and(b.eq.2,c.eq.3)) gives 3. An in list is one term however many
// values it has.
static size_t count_filter_terms(Condition const& condition)
{
    if (condition.kind == Condition::Kind::Leaf)
        return 1;
    size_t count = 0;
    for (auto const& child : condition.children)
        count += count_filter_terms(child);
    return count;
}

Result<std::vector<SelectItem>, QueryParseError> parse_select(std::string_view text)
{
    Cursor cursor { text };
    cursor.skip_spaces();
    if (cursor.done())
        return std::vector<SelectItem> { SelectItem { SelectItem::Kind::Star, {}, {}, {}, {} } };
    auto items = TRY(parse_select_list(cursor, 0));
    cursor.skip_spaces();
    // The list parser stops before a stray character, as in "a)", so leftovers have to be caught
    // here.
    if (!cursor.done())
        return parse_error("failed to parse select parameter", "unexpected text " + cursor.where());
    if (count_embeds(items) > MAX_EMBEDS)
        return parse_error("failed to parse select parameter", "more than " + std::to_string(MAX_EMBEDS) + " embedded tables");
    return items;
}

// Handles one pair such as age=gte.18, with the key as the column. The key is not read through a
// Cursor, so a quoted name is refused, as is a dotted key such as posts.id.
Result<Condition, QueryParseError> parse_filter(std::string_view column, std::string_view operation)
{
    for (char c : column)
        if (!is_name_char(c))
            return parse_error("failed to parse filter", "filters on embedded or computed columns are not supported: \"" + std::string(column.substr(0, 100)) + "\"");
    if (column.empty())
        return parse_error("failed to parse filter", "empty column name");
    Cursor cursor { operation };
    auto condition = TRY(parse_operation(std::string(column), cursor, false));
    // Only an in list can leave text behind, as in.(1,2)x does; the other operators take the rest
    // of the value.
    if (!cursor.done())
        return parse_error("failed to parse filter", "unexpected text after the value " + cursor.where());
    return condition;
}

// The caller passes only or, and, not.or or not.and; a word other than or is taken as and.
Result<Condition, QueryParseError> parse_logic(std::string_view key, std::string_view value)
{
    bool negated = key.substr(0, 4) == "not.";
    auto word = negated ? key.substr(4) : key;
    Cursor cursor { value };
    auto condition = TRY(parse_logic_body(word == "or" ? Condition::Kind::Or : Condition::Kind::And, negated, cursor, 0));
    cursor.skip_spaces();
    if (!cursor.done())
        return parse_error("failed to parse logic tree", "unexpected text after ')' " + cursor.where());
    return condition;
}

// A column may be followed by dotted modifiers in any order, the last of a kind winning.
// age.desc.nullslast sets descending and clears nulls_first; without a nulls word, nulls_first
// keeps its default.
Result<std::vector<OrderTerm>, QueryParseError> parse_order(std::string_view text)
{
    std::vector<OrderTerm> terms;
    Cursor cursor { text };
    for (;;) {
        cursor.skip_spaces();
        OrderTerm term;
        term.column = cursor.name();
        if (term.column.empty())
            return parse_error("failed to parse order parameter", "expected a column name " + cursor.where());
        while (cursor.take('.')) {
            auto word = cursor.name();
            if (word == "asc")
                term.descending = false;
            else if (word == "desc")
                term.descending = true;
            else if (word == "nullsfirst")
                term.nulls_first = true;
            else if (word == "nullslast")
                term.nulls_first = false;
            else
                return parse_error("failed to parse order parameter", "expected asc, desc, nullsfirst or nullslast " + cursor.where());
        }
        terms.push_back(std::move(term));
        cursor.skip_spaces();
        if (cursor.done())
            return terms;
        if (!cursor.take(','))
            return parse_error("failed to parse order parameter", "expected ',' " + cursor.where());
    }
}

Result<QueryParams, QueryParseError> parse_query_string(std::string_view query)
{
    auto pairs = split_query_string(query);
    if (!pairs)
        return parse_error("failed to parse the query string", "malformed percent-encoding");
    QueryParams params;
    // Repeats are treated by kind: a second select is an error, order terms and conditions
    // accumulate, and for limit, offset, on_conflict and columns the last one wins.
    for (auto const& [key, value] : *pairs) {
        if (key == "select") {
            if (params.select)
                return parse_error("failed to parse select parameter", "select given twice");
            params.select = TRY(parse_select(value));
        } else if (key == "order") {
            auto terms = TRY(parse_order(value));
            params.order.insert(params.order.end(), terms.begin(), terms.end());
        } else if (key == "limit") {
            params.limit = TRY(parse_count(value, "limit"));
        } else if (key == "offset") {
            params.offset = TRY(parse_count(value, "offset"));
        } else if (key == "on_conflict") {
            params.on_conflict = TRY(parse_name_list(value, "on_conflict"));
        } else if (key == "columns") {
            params.columns = TRY(parse_name_list(value, "columns"));
        } else if (key == "or" || key == "and" || key == "not.or" || key == "not.and") {
            params.conditions.push_back(TRY(parse_logic(key, value)));
        } else if (key == "apikey") {
            // The key may travel in the query string; it is checked with the headers, never a filter.
        } else {
            // Any other key is a column name, so a new parameter needs its own branch above. A
            // column called limit can still be filtered through a logic tree: and=(limit.eq.5).
            params.conditions.push_back(TRY(parse_filter(key, value)));
        }
    }
    // The limit holds for the request as a whole, so terms from separate parameters are added up
    // first.
    size_t terms = 0;
    for (auto const& condition : params.conditions)
        terms += count_filter_terms(condition);
    if (terms > MAX_FILTER_TERMS)
        return parse_error("failed to parse filter", "more than " + std::to_string(MAX_FILTER_TERMS) + " filter terms in one request");
    return params;
}

}
