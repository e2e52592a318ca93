/*
 * Looks up and decompresses bundled interface files. find recomputes the two shared hashes to
 * reach a single candidate slot. decompress inflates an entry's brotli stream into a string of its
 * recorded size.
 */
#include "app/filetable.hpp"

#include <brotli/decode.h>

#include "app/filetable_hash.hpp"

namespace vr {

const FileEntry* FileTable::find(std::string_view path) const {
    if (slots.empty() || displacements.empty()) return nullptr;
    const auto buckets = static_cast<std::uint32_t>(displacements.size());
    const auto slot_count = static_cast<std::uint32_t>(slots.size());
    const std::uint32_t displacement = displacements[filetable_hash::bucket_of(path, buckets)];
    const std::uint32_t index = slots[filetable_hash::slot_of(path, displacement, slot_count)];
    if (index == empty_slot || index >= entries.size()) return nullptr;
    const FileEntry& entry = entries[index];
    // A path that is not a key still lands on some slot, so the stored path is compared to reject
    // it.
    return entry.path == path ? &entry : nullptr;
}

Outcome<std::string> decompress(const FileEntry& entry) {
    std::string out(entry.content_size, '\0');
    std::size_t size = out.size();
    const BrotliDecoderResult result = BrotliDecoderDecompress(
        entry.stream_size, entry.stream, &size, reinterpret_cast<std::uint8_t*>(out.data()));
    // A stream that decodes to fewer bytes than content_size also fails, so a truncated file is
    // never served.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || size != entry.content_size) {
        return fail("corrupt bundled file " + std::string(entry.path));
    }
    return out;
}

} // namespace vr
