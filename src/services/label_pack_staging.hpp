// How label-pack files come into being whole: a build holds its folder's
// lock (a lock file, so builds in this and in other processes wait for each
// other), writes every new file into a hidden staging folder beside the
// finished ones, and moves each file into place with one rename once it is
// complete. A staging folder left by an interrupted build is removed by the
// next build of the folder, and is never read as a finished file.
#pragma once

#include <filesystem>
#include <string>

#include "app/outcome.hpp"
#include "storage/temporary_folder.hpp"

namespace vr::services {

class LabelPackFolderLock {
public:
    // Waits for the folder's lock (the folder must exist), then removes
    // staging folders that an earlier build left behind.
    static Outcome<LabelPackFolderLock> acquire(const std::filesystem::path& folder);
    LabelPackFolderLock(LabelPackFolderLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    LabelPackFolderLock& operator=(LabelPackFolderLock&&) = delete;
    ~LabelPackFolderLock();

private:
    explicit LabelPackFolderLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

class LabelPackStage {
public:
    // A new staging folder inside `folder`; removed with everything in it
    // when the stage ends.
    static Outcome<LabelPackStage> create(const std::filesystem::path& folder);
    std::filesystem::path file(const std::string& name) const { return folder_.path() / name; }
    // Renames the staged file `name` to `target`, replacing a file there.
    Outcome<Unit> publish(const std::string& name, const std::filesystem::path& target) const;

private:
    explicit LabelPackStage(storage::TemporaryFolder folder) : folder_(std::move(folder)) {}
    storage::TemporaryFolder folder_;
};

// True when the file system returns metadata for the path.
bool label_pack_file_exists(const std::filesystem::path& path);

} // namespace vr::services
