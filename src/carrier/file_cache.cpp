/*
 * Returns decoded file contents as shared pointers, decompressing outside the lock and caching a
 * result only while the byte total stays within the budget.
 */
#include "carrier/file_cache.hpp"

namespace vr {

std::shared_ptr<const std::string> FileCache::get(const FileEntry& entry) {
    {
        std::lock_guard lock(mutex_);
        if (auto it = files_.find(entry.path); it != files_.end()) return it->second;
    }
    auto content = decompress(entry);
    if (!content) return nullptr;
    auto shared = std::make_shared<const std::string>(std::move(content.value()));
    std::lock_guard lock(mutex_);
    // If two threads decode the same path at once, it is stored and counted once, and both callers
    // still get their copy.
    if (used_ + shared->size() <= budget_ && files_.emplace(entry.path, shared).second) used_ += shared->size();
    return shared;
}

} // namespace vr
