#pragma once

#include "facilities/updater/semantic-version.h"
#include "lib/error-or.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace kivoro::updater {

struct DownloadEntry {
    std::string url;
    std::string signature; // Base64 of the detached-signature file
};

struct UpdateOffer {
    std::string current_version;
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::string> date;
    nlohmann::json raw_json;
    DownloadEntry download;

    // What the page receives; the download entry stays in the host.
    nlohmann::json to_page_json() const;
};

bool is_rfc3339_date_time(std::string const&);

// The target names tried in order: "<os>-<arch>-<package kind>", then "<os>-<arch>".
std::vector<std::string> update_targets(std::string const& package_kind);

// Validates a manifest body and decides: nothing when its version is not newer than the current one, an offer
// otherwise. A malformed manifest or a missing target is an error.
ErrorOr<std::optional<UpdateOffer>> evaluate_manifest(std::string const& body, std::string const& current_version, std::string const& package_kind);

}
