// Decompressed interface files, kept for the next request up to a byte
// budget (the CesiumJS script and the big worker bundles are asked for often).
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/filetable.hpp"

namespace vr {

class FileCache {
public:
    explicit FileCache(std::size_t budget_bytes = 64u << 20) : budget_(budget_bytes) {}

    // The file's content; nullptr when its stream does not decode.
    std::shared_ptr<const std::string> get(const FileEntry& entry);

private:
    std::mutex mutex_;
    std::unordered_map<std::string_view, std::shared_ptr<const std::string>> files_;
    std::size_t budget_;
    std::size_t used_ = 0;
};

} // namespace vr
