#pragma once

#include <string>

namespace kivoro::config {

// The settings fixed at build time that the host itself uses (the pages carry their own).
struct Settings {
    std::string product_name;
    std::string version;
    std::string application_identifier;
    std::string update_endpoint;
    std::string update_public_key; // Base64 of the two-line public-key file
    std::string package_kind;      // appended to the update target name first
    std::string development_url;   // pages from a development server instead of the table when not empty
};

// The values compiled into this executable.
Settings compiled_in_settings();

}
