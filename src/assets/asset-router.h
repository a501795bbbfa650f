#pragma once

#include "assets/asset-table.h"
#include "lib/error-or.h"

#include <string>
#include <string_view>
#include <vector>

namespace kivoro::assets {

struct ServedAsset {
    std::string key; // the table key that answered
    std::string content_type;
    std::vector<unsigned char> body;
};

std::string percent_decode(std::string_view text);

// The table key a request path resolves to: one trailing "/" dropped, percent-decoded, then the file itself,
// "<path>.html", "<path>/index.html" and finally the main page shell. Fails only when even that is absent.
ErrorOr<std::string> resolve_asset_key(AssetTable const&, std::string_view request_path);

ErrorOr<std::vector<unsigned char>> brotli_decompress(AssetEntry const&);

// Resolves, decompresses (on every request: nothing is cached) and types one request.
ErrorOr<ServedAsset> serve_asset(AssetTable const&, std::string_view request_path);

}
