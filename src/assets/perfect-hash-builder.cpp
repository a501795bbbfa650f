/*
 * Computes the two arrays of a collision-free hash table. Keys are grouped into buckets, and each
 * bucket tries displacements from 0 upwards until its keys land on free, distinct slots. The hash
 * functions are the ones the lookup uses, and the result holds only for this key count.
 */
#include "assets/perfect-hash-builder.h"

#include "assets/perfect-hash.h"

#include <algorithm>

namespace kivoro::assets {

std::optional<PerfectHash> build_perfect_hash(std::vector<std::string> const& keys)
{
    auto count = static_cast<std::uint32_t>(keys.size());
    PerfectHash hash { std::vector<std::uint32_t>(count, 0), std::vector<int>(count, -1) };
    std::vector<std::vector<int>> buckets(count);
    for (int i = 0; i < static_cast<int>(keys.size()); ++i)
        buckets[bucket_of(keys[i], count)].push_back(i);

    std::vector<std::uint32_t> order(count);
    for (std::uint32_t i = 0; i < count; ++i)
        order[i] = i;
    // Large buckets need several free slots at once, so they go first, while the table is
    // emptiest. The stable sort keeps ties in index order.
    std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return buckets[a].size() > buckets[b].size(); });

    for (auto bucket : order) {
        if (buckets[bucket].empty())
            continue;
        bool placed = false;
        for (std::uint32_t displacement = 0; displacement < 10'000'000 && !placed; ++displacement) {
            std::vector<std::uint32_t> slots;
            bool clash = false;
            for (int key : buckets[bucket]) {
                auto slot = slot_of(keys[key], displacement, count);
                // Slots picked for this bucket aren't in slot_owner yet, so clashes within the
                // bucket are checked separately.
                if (hash.slot_owner[slot] != -1 || std::find(slots.begin(), slots.end(), slot) != slots.end()) {
                    clash = true;
                    break;
                }
                slots.push_back(slot);
            }
            if (clash)
                continue;
            // Written only once the whole bucket fits, so a failed displacement leaves nothing to
            // undo.
            for (std::size_t i = 0; i < slots.size(); ++i)
                hash.slot_owner[slots[i]] = buckets[bucket][i];
            hash.displacements[bucket] = displacement;
            placed = true;
        }
        // Two equal keys share a slot under every displacement, so duplicates end here.
        if (!placed)
            return std::nullopt;
    }
    return hash;
}

}
