#pragma once

#include "assets/asset-table.h"
#include "lib/error-or.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kivoro::test_support {

// An asset table built at start from a folder of built pages, exactly as the generator builds the compiled-in
// one, so the test host can show pages built against a test's own backend without being rebuilt.
class DirectoryPages {
public:
    static ErrorOr<std::unique_ptr<DirectoryPages>> load(std::filesystem::path const& folder);
    assets::AssetTable const& table() const { return *m_table; }

private:
    std::vector<std::string> m_keys;
    std::vector<std::string> m_compressed;
    std::vector<std::size_t> m_original_sizes;
    std::vector<assets::AssetEntry> m_slots;
    std::vector<std::uint32_t> m_displacements;
    std::optional<assets::AssetTable> m_table;
};

}
