// A folder made afresh under a name of its own (mkdtemp: readable by its
// user only), removed with everything in it when this goes.
#pragma once

#include <filesystem>
#include <string_view>

#include "app/outcome.hpp"

namespace vr::storage {

class TemporaryFolder {
public:
    // A new folder in `parent`, named `prefix` and six random characters.
    static Outcome<TemporaryFolder> make(const std::filesystem::path& parent, std::string_view prefix);
    TemporaryFolder(TemporaryFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    TemporaryFolder& operator=(TemporaryFolder&&) = delete;
    ~TemporaryFolder();

    const std::filesystem::path& path() const { return path_; }

private:
    explicit TemporaryFolder(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

} // namespace vr::storage
