// What a JSON value takes in memory once built, as the readers estimate it
// while they read, so that a small text cannot build a large tree. The
// figures are the allocator's (64-bit glibc: a block is its size plus 8,
// rounded up to 16, at least 32 bytes): a value is a 16-byte cell in its array
// or member; arrays, objects and strings keep their contents in a heap block
// of their own.
#pragma once

#include <cstdint>
#include <string>

namespace vr::storage::json_memory {

// An array element: its cell, and as much again for the vector's growth.
inline constexpr std::uint64_t kArrayCell = 32;
inline constexpr std::uint64_t kMemberNode = 96;  // a map node: links, key, value cell
inline constexpr std::uint64_t kArrayBlock = 32;  // the vector itself
inline constexpr std::uint64_t kObjectBlock = 64; // the map itself
inline constexpr std::uint64_t kStringBlock = 48; // the string itself, short texts inside it

// The heap block of a string's characters when it holds `length` bytes:
// none for the 15 that fit inside it; a string reserved for 16 to 29 bytes
// takes room for 30.
constexpr std::uint64_t characters_block(std::uint64_t length) {
    if (length <= 15) return 0;
    if (length < 30) length = 30;
    return (length + 1 + 8 + 15) / 16 * 16;
}

// The refusal of a value past `budget` bytes, without where it stands.
inline constexpr const char* kOverBudgetStart = "value needs more than ";
inline std::string over_budget_reason(std::uint64_t budget) {
    return kOverBudgetStart + std::to_string(budget >> 20) + " MB of memory";
}

} // namespace vr::storage::json_memory
