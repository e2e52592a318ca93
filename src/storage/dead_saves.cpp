#include "storage/dead_saves.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "storage/commit_steps.hpp"
#include "storage/error_text.hpp"
#include "storage/save_record.hpp"

namespace fs = std::filesystem;

namespace vr::storage {

namespace {

// The names of the project's records in the state folder.
std::vector<std::string> record_names(int folder, const std::string& projectKey) {
    std::vector<std::string> out;
    int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return out;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return out;
    }
    while (dirent* entry = ::readdir(dir))
        if (is_save_record_name(entry->d_name, projectKey)) out.emplace_back(entry->d_name);
    ::closedir(dir);
    return out;
}

// A record whose save is over: its writer holds it locked while it runs.
struct DeadRecord {
    UniqueFd fd;
    std::string text;
};

std::optional<DeadRecord> dead_record(int state, const std::string& name) {
    DeadRecord record{UniqueFd(::openat(state, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)), {}};
    if (!record.fd || ::flock(record.fd.get(), LOCK_EX | LOCK_NB) != 0) return std::nullopt;
    struct stat st;
    if (::fstat(record.fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || std::uint64_t(st.st_size) > kMaxSaveRecordBytes)
        return std::nullopt;
    record.text.resize(std::size_t(st.st_size));
    for (std::size_t done = 0; done < record.text.size();) {
        ssize_t got = ::pread(record.fd.get(), record.text.data() + done, record.text.size() - done, off_t(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;
        done += std::size_t(got);
    }
    return record;
}

// Whether a record's folder is one of the project's own: the project folder
// (for the project file alone, when `name` is given) or one inside its
// assets folder.
bool own_place(const ProjectFolder& root, const std::string& folder, const std::string* name) {
    if (folder.empty()) return !name || *name == root.projectName;
    return folder == root.assets || folder.starts_with(root.assets + "/");
}

// The project's folders a record names, each opened once and shared.
class RecordFolders {
public:
    explicit RecordFolders(const ProjectFolder& root) : root_(root) {}

    // The folder's descriptor, -1 when it is gone; the error when it cannot
    // be opened.
    std::pair<int, bool> open(const std::string& folder, int& err) {
        auto found = folders_.find(folder);
        if (found == folders_.end()) {
            Opened opened;
            auto beneath = open_folder_beneath(root_, root_.path / folder);
            if (!beneath) opened.err = EACCES;
            else if (beneath.value()) {
                opened.fd = std::move(beneath.value()->fd);
                opened.flushable = beneath.value()->readable;
            }
            found = folders_.emplace(folder, std::move(opened)).first;
        }
        if (found->second.err && !err) err = found->second.err;
        return {found->second.err ? -1 : found->second.fd.get(), found->second.flushable};
    }

private:
    struct Opened {
        UniqueFd fd;
        bool flushable = false;
        int err = 0;
    };
    const ProjectFolder& root_;
    std::map<std::string, Opened> folders_;
};

// Ends a dead save of the project: its commit, when it was recorded, and
// the files it staged. 0 when all is done, else the first error.
int end_dead_save(const ProjectFolder& root, const SaveRecord& record) {
    int err = 0;
    RecordFolders folders(root);
    if (record.commit) {
        std::vector<PlacedFile> files;
        for (const auto& entry : *record.commit) {
            auto [fd, flushable] = folders.open(entry.folder, err);
            files.push_back({fd, flushable, entry});
        }
        if (err) return err;
        const int ended = still_staged(files.back()) ? put_back(files) : finish_commit(files);
        if (ended) return ended;
    }
    std::vector<PlacedFile> staged;
    for (const auto& file : record.staged) {
        auto [fd, flushable] = folders.open(file.folder, err);
        if (fd < 0) continue;
        if (!remove_identified(fd, file.temp, file.id) && !err) err = errno;
        staged.push_back({fd, flushable, {}});
    }
    if (int flushed = flush_folders(staged); flushed && !err) err = flushed;
    return err;
}

// Whether every place a record names is one of the project's own.
bool names_own_places(const ProjectFolder& root, const SaveRecord& record) {
    if (record.commit) {
        if (record.commit->back().folder != "" || record.commit->back().name != root.projectName) return false;
        for (const auto& e : *record.commit)
            if (!own_place(root, e.folder, &e.name)) return false;
    }
    for (const auto& file : record.staged)
        if (!own_place(root, file.folder, nullptr)) return false;
    return true;
}

} // namespace

std::string interrupted_save_text(const fs::path& projectFile, int err) {
    return "A save of " + path_text(projectFile) + " was interrupted, and its folder cannot be written to finish it: " +
           errno_to_string(err);
}

Outcome<Unit> settle_dead_saves(const ProjectFolder& root, const SaveState& state) {
    const fs::path project = root.path / root.projectName;
    const std::string key = root.real_project().native();
    int failed = 0;
    bool ended = false;
    for (const auto& name : record_names(state.fd.get(), path_key(key))) {
        // A save that runs still holds its record; one that cannot be read
        // is kept as it is.
        auto dead = dead_record(state.fd.get(), name);
        if (!dead) continue;
        auto record = read_save_record(dead->text);
        // Another project's, or not one of ours in shape: left as it is.
        if (!record || record.value().project != key || !names_own_places(root, record.value())) continue;
        if (int err = end_dead_save(root, record.value())) {
            if (!failed) failed = err;
            continue;
        }
        if (::unlinkat(state.fd.get(), name.c_str(), 0) == 0) ended = true;
    }
    if (ended) ::fsync(state.fd.get());
    if (failed) return fail(interrupted_save_text(project, failed));
    return Unit{};
}

Outcome<std::optional<ProjectFolder>> settle_project_for_open(const fs::path& projectFile) {
    auto root = open_project_folder(projectFile);
    auto state = open_save_state();
    if (!root || !state) return std::optional<ProjectFolder>();
    if (auto turn = take_folder_turn(root.value(), state.value()); !turn) return fail(turn.error());
    if (auto settled = settle_dead_saves(root.value(), state.value()); !settled) return fail(settled.error());
    return std::optional<ProjectFolder>(std::move(root.value()));
}

} // namespace vr::storage
