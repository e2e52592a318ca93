// The interface file table: every file of the built interface as one brotli
// stream keyed by its URL path ("/index.html", "/assets/...", "/cesium/..."),
// the SHA-256 hashes of its scripts and the (empty) map of inline-script
// hashes per page. The table is generated at build time and refers to
// constant data for the life of the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/outcome.hpp"

namespace vr {

struct FileEntry {
    std::string_view path;          // URL path, begins with "/"
    const unsigned char* stream;    // brotli stream of the file's content
    std::size_t stream_size;
    std::size_t content_size;       // size once decompressed
};

enum class HashKind { Script, Style };

struct ContentHash {
    HashKind kind;
    std::string_view text; // "'sha256-<base64>'"
};

struct PageHashes {
    std::string_view page;
    std::span<const ContentHash> hashes;
};

struct FileTable {
    std::span<const FileEntry> entries;
    // Perfect hash: a key's bucket gives its displacement, which gives its
    // slot; the slot holds the entry index (or `empty_slot`).
    std::span<const std::uint32_t> displacements;
    std::span<const std::uint32_t> slots;
    std::span<const ContentHash> script_hashes;
    std::span<const PageHashes> page_hashes;

    static constexpr std::uint32_t empty_slot = 0xffffffffu;

    // Exact, byte-for-byte lookup; nullptr when the path is not a key.
    const FileEntry* find(std::string_view path) const;
};

// The file's content, decompressed.
Outcome<std::string> decompress(const FileEntry& entry);

// The table compiled into this program (generated at build time).
const FileTable& bundled_file_table();

} // namespace vr
