#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kivoro::assets {

struct AssetEntry {
    std::string_view path; // absolute, begins with "/"
    unsigned char const* compressed;
    std::size_t compressed_size;
    std::size_t original_size;
};

// A read-only view of a generated table: slots indexed by the perfect hash, one displacement per bucket.
class AssetTable {
public:
    constexpr AssetTable(std::span<AssetEntry const> slots, std::span<std::uint32_t const> displacements)
        : m_slots(slots)
        , m_displacements(displacements)
    {
    }

    AssetEntry const* find(std::string_view path) const;
    std::size_t size() const;
    std::span<AssetEntry const> slots() const { return m_slots; }

private:
    std::span<AssetEntry const> m_slots;
    std::span<std::uint32_t const> m_displacements;
};

// The table generated from the built pages at build time.
AssetTable const& compiled_in_pages();

}
