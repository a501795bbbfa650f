#pragma once

#include "lib/error-or.h"

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kivoro::updater {

struct SemanticVersion {
    std::uint64_t major { 0 };
    std::uint64_t minor { 0 };
    std::uint64_t patch { 0 };
    std::vector<std::string> prerelease; // dot-separated identifiers; build metadata is dropped

    static ErrorOr<SemanticVersion> parse(std::string_view);
};

// Semantic-version precedence: a pre-release sorts before its release; build metadata is ignored.
std::strong_ordering operator<=>(SemanticVersion const&, SemanticVersion const&);
bool operator==(SemanticVersion const&, SemanticVersion const&);

}
