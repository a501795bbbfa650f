/*
 * Turns a request path into a decompressed body with its content type. The path is resolved to a
 * table key, the entry behind that key is decompressed, and the type is chosen from both key and
 * bytes. The table is only read, and nothing is kept between requests.
 */
#include "assets/asset-router.h"

#include "assets/content-type.h"

#include <array>
#include <brotli/decode.h>

namespace kivoro::assets {

namespace {

// Gives -1 for anything but a hex digit, so that it can't be mistaken for the digit 0.
int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}

std::string percent_decode(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Needs two more characters after the "%". "%41" becomes 4 * 16 + 1 = 65, "A", while a cut
        // or malformed escape such as "%4" or "%zz" is copied unchanged.
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hex_value(text[i + 1]);
            int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        decoded.push_back(text[i]);
    }
    return decoded;
}

ErrorOr<std::string> resolve_asset_key(AssetTable const& table, std::string_view request_path)
{
    // Happens before decoding, so a final "%2F" is not dropped here. "/docs/" ends up as "docs",
    // and "/" as the empty path that stands for index.html.
    if (request_path.ends_with('/'))
        request_path.remove_suffix(1);
    auto path = percent_decode(request_path);
    if (path.empty())
        path = "index.html";
    else if (path.starts_with('/'))
        path.erase(0, 1);

    // Table keys are absolute, so every candidate is looked up with its leading "/".
    std::array<std::string, 4> candidates { "/" + path, "/" + path + ".html", "/" + path + "/index.html", "/index.html" };
    // The first hit wins, so an exact file beats a page of the same name, and an unknown path gets
    // the main page.
    for (auto& candidate : candidates) {
        if (table.find(candidate))
            return std::move(candidate);
    }
    return make_error("asset not found: " + std::string(request_path));
}

ErrorOr<std::vector<unsigned char>> brotli_decompress(AssetEntry const& entry)
{
    std::vector<unsigned char> output(entry.original_size);
    // Passed in as the capacity and returned as the bytes written; a short result counts as
    // corrupt too.
    std::size_t decoded_size = output.size();
    auto result = BrotliDecoderDecompress(entry.compressed_size, entry.compressed, &decoded_size, output.data());
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != entry.original_size)
        return make_error("corrupt asset: " + std::string(entry.path));
    return output;
}

ErrorOr<ServedAsset> serve_asset(AssetTable const& table, std::string_view request_path)
{
    auto key = HOST_TRY(resolve_asset_key(table, request_path));
    // Not null, since the key was just found in this same table.
    auto const* entry = table.find(key);
    auto body = HOST_TRY(brotli_decompress(*entry));
    auto type = content_type_for(key, body);
    return ServedAsset { std::move(key), std::move(type), std::move(body) };
}

}
