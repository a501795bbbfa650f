/*
 * Looks up a path in a perfect-hash table with two hashes and one comparison, and counts the
 * occupied slots.
 */
#include "assets/asset-table.h"

#include "assets/perfect-hash.h"

namespace kivoro::assets {

AssetEntry const* AssetTable::find(std::string_view path) const
{
    // Also keeps the modulo in both hash functions from dividing by zero.
    if (m_slots.empty() || m_displacements.empty())
        return nullptr;
    auto bucket = bucket_of(path, static_cast<std::uint32_t>(m_displacements.size()));
    auto slot = slot_of(path, m_displacements[bucket], static_cast<std::uint32_t>(m_slots.size()));
    auto const& entry = m_slots[slot];
    // Unknown paths hash to some slot too, so the stored path must be compared.
    if (entry.compressed == nullptr || entry.path != path)
        return nullptr;
    return &entry;
}

std::size_t AssetTable::size() const
{
    std::size_t count = 0;
    for (auto const& entry : m_slots)
        count += entry.compressed != nullptr ? 1 : 0;
    return count;
}

}
