/*
 * Parses a multipart/form-data body in one forward scan, moving from delimiter to delimiter and
 * reading each part's headers on the way. The boundary comes from the Content-Type header through
 * header_parameter, which also reads the name and filename of each part. Part contents are views,
 * so the body must stay alive and unchanged while the parts are used. Any break in the structure
 * discards all parts.
 */
#include "storage/multipart.h"

#include <cctype>

namespace kivoro::backend {

static std::string lower(std::string_view text)
{
    std::string out(text);
    // std::tolower is undefined for negative values, hence the cast through unsigned char.
    for (auto& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

static std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Tries the text after each ';' in turn. Names in the header are lowered before comparing, so the
// parameter must be passed in lower case; the value keeps its case.
std::optional<std::string> header_parameter(std::string_view header, std::string_view parameter)
{
    size_t at = 0;
    while ((at = header.find(';', at)) != std::string_view::npos) {
        ++at;
        auto rest = trim(header.substr(at));
        auto equals = rest.find('=');
        if (equals == std::string_view::npos)
            continue;
        if (lower(trim(rest.substr(0, equals))) != parameter)
            continue;
        auto value = rest.substr(equals + 1);
        // A quoted value runs to the next quote and may contain ';' or spaces. Backslashes are not
        // treated as escapes, and a missing closing quote means no value.
        if (!value.empty() && value.front() == '"') {
            auto close = value.find('"', 1);
            if (close == std::string_view::npos)
                return std::nullopt;
            return std::string(value.substr(1, close - 1));
        }
        // An unquoted value ends at the next ';' or at the end of the header.
        return std::string(trim(value.substr(0, value.find(';'))));
    }
    return std::nullopt;
}

std::optional<std::vector<FormPart>> parse_multipart(std::string_view content_type, std::string_view body)
{
    auto boundary = header_parameter(content_type, "boundary");
    // An empty boundary would leave "--" as the delimiter, which ordinary content can contain.
    if (!boundary || boundary->empty() || boundary->size() > 200)
        return std::nullopt;
    std::string delimiter = "--" + *boundary;
    std::vector<FormPart> parts;

    auto at = body.find(delimiter);
    if (at == std::string_view::npos)
        return std::nullopt;
    // Text before the first delimiter is skipped. From here on, each round starts with at just
    // behind a delimiter.
    at += delimiter.size();
    for (;;) {
        // "--" after a delimiter closes the body, and what follows is ignored; a further part
        // needs a line break instead.
        if (body.substr(at, 2) == "--")
            return parts;
        if (body.substr(at, 2) != "\r\n")
            return std::nullopt;
        at += 2;
        auto headers_end = body.find("\r\n\r\n", at);
        if (headers_end == std::string_view::npos)
            return std::nullopt;
        FormPart part;
        // Kept when the part has no Content-Type header of its own.
        part.content_type = "text/plain";
        auto headers = body.substr(at, headers_end - at);
        size_t line_start = 0;
        while (line_start <= headers.size()) {
            auto line_end = headers.find("\r\n", line_start);
            auto line = headers.substr(line_start, line_end == std::string_view::npos ? std::string_view::npos : line_end - line_start);
            auto colon = line.find(':');
            if (colon != std::string_view::npos) {
                auto name = lower(trim(line.substr(0, colon)));
                auto value = trim(line.substr(colon + 1));
                if (name == "content-disposition") {
                    part.name = header_parameter(value, "name").value_or("");
                    // Stays nullopt when absent, which lets callers tell a file part from a plain
                    // field.
                    part.filename = header_parameter(value, "filename");
                } else if (name == "content-type") {
                    part.content_type = std::string(value);
                }
            }
            if (line_end == std::string_view::npos)
                break;
            line_start = line_end + 2;
        }
        auto content_start = headers_end + 4;
        // The line break before a delimiter belongs to the delimiter, so "ab\r\n--x" yields the
        // content "ab".
        auto next = body.find("\r\n" + delimiter, content_start);
        if (next == std::string_view::npos)
            return std::nullopt;
        part.content = body.substr(content_start, next - content_start);
        parts.push_back(std::move(part));
        // Skips the line break and the delimiter: for "--x" that is next + 2 + 3.
        at = next + 2 + delimiter.size();
    }
}

}
