#pragma once

#include <cstdint>
#include <string_view>

namespace kivoro::assets {

// FNV-1a with a seed mixed in first. The generator and the lookup must agree on it, so it lives here only.
constexpr std::uint32_t seeded_hash(std::string_view key, std::uint32_t seed)
{
    std::uint32_t hash = 2166136261u ^ (seed * 16777619u);
    for (unsigned char c : key) {
        hash ^= c;
        hash *= 16777619u;
    }
    hash ^= hash >> 15;
    hash *= 0x2c1b3c6du;
    hash ^= hash >> 12;
    return hash;
}

// Hash-and-displace: the key's bucket (seed 0) holds a displacement seed that sends it to a unique slot.
constexpr std::uint32_t bucket_of(std::string_view key, std::uint32_t bucket_count)
{
    return seeded_hash(key, 0) % bucket_count;
}

constexpr std::uint32_t slot_of(std::string_view key, std::uint32_t displacement, std::uint32_t slot_count)
{
    return seeded_hash(key, displacement + 1) % slot_count;
}

}
