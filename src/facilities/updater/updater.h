#pragma once

#include "facilities/updater/http-client.h"
#include "facilities/updater/manifest.h"
#include "lib/error-or.h"

#include <filesystem>
#include <optional>
#include <string>

namespace kivoro::updater {

struct UpdaterSettings {
    std::string endpoint;
    std::string public_key;
    std::string current_version;
    std::string package_kind;
};

// Asks the endpoint: nothing on "204 No Content" or when the offered version is not newer.
ErrorOr<std::optional<UpdateOffer>> check_for_update(HttpClient&, UpdaterSettings const&);

// Downloads the offer, verifies its signature before anything touches the disk, and writes the runnable setup
// program into a fresh temporary folder. Returns its path; starting it is the caller's last step.
ErrorOr<std::filesystem::path> download_and_prepare(HttpClient&, UpdaterSettings const&, UpdateOffer const&);

}
