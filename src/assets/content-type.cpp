/*
 * Chooses a MIME type for an asset. A known file extension decides alone; otherwise the bytes are
 * tested for binary signatures, then for markup or JSON at the start of the text, and last for
 * control characters that separate binary data from plain text. The signature tests come first
 * because they are exact, while the later ones are guesses.
 */
#include "assets/content-type.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace kivoro::assets {

namespace {

// Extensions are lower case and without the dot, as content_type_for builds them. The array size
// must match the rows: a spare empty row would match a name that ends in a dot and give an empty
// type.
constexpr std::array<std::pair<std::string_view, std::string_view>, 26> by_extension { {
    { "html", "text/html" },
    { "htm", "text/html" },
    { "js", "text/javascript" },
    { "mjs", "text/javascript" },
    { "css", "text/css" },
    { "json", "application/json" },
    { "map", "application/json" },
    { "webmanifest", "application/manifest+json" },
    { "txt", "text/plain" },
    { "xml", "application/xml" },
    { "svg", "image/svg+xml" },
    { "png", "image/png" },
    { "jpg", "image/jpeg" },
    { "jpeg", "image/jpeg" },
    { "gif", "image/gif" },
    { "webp", "image/webp" },
    { "avif", "image/avif" },
    { "ico", "image/vnd.microsoft.icon" },
    { "woff", "font/woff" },
    { "woff2", "font/woff2" },
    { "ttf", "font/ttf" },
    { "otf", "font/otf" },
    { "wasm", "application/wasm" },
    { "mp3", "audio/mpeg" },
    { "ogg", "audio/ogg" },
    { "wav", "audio/wav" },
} };

bool starts_with(std::span<unsigned char const> content, std::string_view prefix)
{
    // Where char is signed, a prefix byte such as 0x89 is negative, so it is cast before the
    // comparison.
    return content.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), content.begin(), [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
}

std::string sniff(std::span<unsigned char const> content)
{
    if (starts_with(content, "\x89PNG\r\n\x1a\n"))
        return "image/png";
    if (starts_with(content, "\xff\xd8\xff"))
        return "image/jpeg";
    if (starts_with(content, "GIF87a") || starts_with(content, "GIF89a"))
        return "image/gif";
    // RIFF is a container shared with other formats such as WAV; bytes 8 to 11 name the actual
    // one, hence the minimum of 12.
    if (content.size() >= 12 && starts_with(content, "RIFF") && std::string_view(reinterpret_cast<char const*>(content.data()) + 8, 4) == "WEBP")
        return "image/webp";
    if (starts_with(content, "wOF2"))
        return "font/woff2";
    if (starts_with(content, "wOFF"))
        return "font/woff";
    // The length is given explicitly because the literal begins with a NUL, where a plain C string
    // would end.
    if (starts_with(content, std::string_view("\0asm", 4)))
        return "application/wasm";

    // Only the first 512 bytes are examined from here on, which bounds the work for large files.
    auto head = content.subspan(0, std::min<std::size_t>(content.size(), 512));
    std::string lowered;
    for (auto c : head)
        lowered.push_back(static_cast<char>(std::tolower(c)));
    auto text = std::string_view(lowered);
    auto start = text.find_first_not_of(" \t\r\n");
    if (start != std::string_view::npos) {
        text.remove_prefix(start);
        if (text.starts_with("<!doctype html") || text.starts_with("<html") || text.starts_with("<head") || text.starts_with("<body"))
            return "text/html";
        // An XML declaration may come before the svg tag, so the whole head is searched, and this
        // test has to precede the plain XML one.
        if (text.starts_with("<svg") || (text.starts_with("<?xml") && text.find("<svg") != std::string_view::npos))
            return "image/svg+xml";
        if (text.starts_with("<?xml"))
            return "application/xml";
        if (text.starts_with("{") || text.starts_with("["))
            return "application/json";
    }
    // Tab to carriage return (0x09 to 0x0d) and escape (0x1b) are allowed in text. Bytes from 0x80
    // up pass as well, so UTF-8 stays text, and empty content is text/plain.
    bool binary = std::any_of(head.begin(), head.end(), [](unsigned char c) { return c < 0x09 || (c > 0x0d && c < 0x20 && c != 0x1b); });
    return binary ? "application/octet-stream" : "text/plain";
}

}

std::string content_type_for(std::string_view path, std::span<unsigned char const> content)
{
    auto slash = path.rfind('/');
    // Cutting at the last slash keeps a dot in a folder name from counting: "/v1.2/readme" has no
    // extension.
    auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        std::string extension;
        for (char c : name.substr(dot + 1))
            extension.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        for (auto const& [known, type] : by_extension) {
            if (known == extension)
                return std::string(type);
        }
    }
    // Reached for names without a dot and for extensions the table doesn't list.
    return sniff(content);
}

}
