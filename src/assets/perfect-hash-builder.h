#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kivoro::assets {

struct PerfectHash {
    std::vector<std::uint32_t> displacements; // one per bucket
    std::vector<int> slot_owner;              // key index per slot, -1 for an empty slot
};

// Finds a displacement per bucket that sends every key to its own slot (hash-and-displace, as many slots and
// buckets as keys). Nothing when no seed separates a bucket, which does not happen for distinct keys in practice.
std::optional<PerfectHash> build_perfect_hash(std::vector<std::string> const& keys);

}
