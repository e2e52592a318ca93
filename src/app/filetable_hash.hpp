// The hash behind the interface file table's constant-time lookup. The
// build-time generator and the program share it: the generator picks one
// displacement per bucket so that every key lands in a slot of its own, and
// the lookup recomputes the same two hashes.
#pragma once

#include <cstdint>
#include <string_view>

namespace vr::filetable_hash {

// FNV-1a over the bytes, seeded, finished with a 64-bit mixer so that the
// low bits used for the modulo are well spread.
constexpr std::uint64_t hash(std::string_view key, std::uint64_t seed) {
    std::uint64_t h = 0xcbf29ce484222325ull ^ (seed * 0x9e3779b97f4a7c15ull);
    for (unsigned char c : key) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

constexpr std::uint32_t bucket_of(std::string_view key, std::uint32_t buckets) {
    return static_cast<std::uint32_t>(hash(key, 0) % buckets);
}

constexpr std::uint32_t slot_of(std::string_view key, std::uint32_t displacement, std::uint32_t slots) {
    return static_cast<std::uint32_t>(hash(key, std::uint64_t{displacement} + 1) % slots);
}

} // namespace vr::filetable_hash
