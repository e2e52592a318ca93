#include "storage/dead_saves.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "storage/commit_record.hpp"
#include "storage/commit_steps.hpp"
#include "storage/error_text.hpp"
#include "storage/file_names.hpp"

namespace fs = std::filesystem;

namespace vr::storage {

namespace {

// The names in a folder (its descriptor kept open by the caller).
std::vector<std::pair<std::string, unsigned char>> folder_entries(int folder) {
    std::vector<std::pair<std::string, unsigned char>> out;
    int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return out;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return out;
    }
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") out.emplace_back(std::move(name), entry->d_type);
    }
    ::closedir(dir);
    return out;
}

std::optional<std::string> read_record(int folder, const std::string& name) {
    UniqueFd fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        std::uint64_t(st.st_size) > kMaxCommitRecordBytes)
        return std::nullopt;
    std::string text(std::size_t(st.st_size), '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t got = ::read(fd.get(), text.data() + done, text.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;
        done += std::size_t(got);
    }
    return text;
}

// Ends the commit a record names: finished when its project file has been
// put in place, put back when it waits staged still.
void end_commit(const ProjectFolder& root, const CommitRecord& record) {
    std::vector<UniqueFd> folders;
    std::vector<PlacedFile> files;
    for (const auto& entry : record.files) {
        auto folder = open_folder_beneath(root, root.path / entry.folder);
        int fd = -1;
        if (folder && folder.value()) {
            folders.push_back(std::move(folder.value()->fd));
            fd = folders.back().get();
        }
        files.push_back({fd, entry});
    }
    if (still_staged(files.back())) put_back(files);
    else finish_commit(files);
}

// Removes staged files in the folder and, `depth` levels down, in the
// folders beneath it (links are not followed).
void remove_staged_files(int folder, int depth) {
    for (const auto& [name, type] : folder_entries(folder)) {
        if (is_staged_file_name(name)) {
            ::unlinkat(folder, name.c_str(), 0);
            continue;
        }
        if (depth == 0 || (type != DT_DIR && type != DT_UNKNOWN)) continue;
        UniqueFd below(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (below) remove_staged_files(below.get(), depth - 1);
    }
}

// How deep beneath the assets folder staged files are looked for: an
// asset's own path may lead into folders of its own there.
constexpr int kStagedDepth = 8;

} // namespace

void settle_dead_saves(const ProjectFolder& root, const fs::path& projectFile) {
    if (!root.locked) return; // a running save's files could not be told apart
    bool ended = false;
    for (const auto& [name, type] : folder_entries(root.fd.get())) {
        if (!is_commit_record_name(name)) continue;
        if (auto text = read_record(root.fd.get(), name))
            if (auto record = read_commit_record(*text)) end_commit(root, record.value());
        ::unlinkat(root.fd.get(), name.c_str(), 0);
        ended = true;
    }
    if (ended) ::fsync(root.fd.get());
    remove_staged_files(root.fd.get(), 0);
    auto assets = project_assets_dir(projectFile);
    if (!assets) return;
    auto folder = open_folder_beneath(root, assets.value());
    if (folder && folder.value()) remove_staged_files(folder.value()->fd.get(), kStagedDepth);
}

std::optional<ProjectFolder> settle_project_for_open(const fs::path& projectFile) {
    auto parent = parent_folder(projectFile);
    if (!parent) return std::nullopt;
    auto root = open_project_folder(*parent);
    if (!root) return std::nullopt;
    settle_dead_saves(root.value(), projectFile);
    return std::move(root.value());
}

} // namespace vr::storage
