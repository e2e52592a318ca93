#include "storage/save_staging.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/commit_record.hpp"
#include "storage/commit_steps.hpp"
#include "storage/dead_saves.hpp"
#include "storage/error_text.hpp"
#include "storage/file_io.hpp"
#include "storage/file_names.hpp"

namespace fs = std::filesystem;

namespace vr::storage {

namespace {

CommitStepHook g_stepHook = nullptr;

void step(std::string_view name) {
    if (g_stepHook) g_stepHook(name);
}

// The folder a place stands in: its parent, or the current folder for a
// bare name.
fs::path folder_holding(const fs::path& place) {
    auto parent = parent_folder(place);
    return parent && !parent->empty() ? *parent : fs::path(".");
}

std::string key_of(const fs::path& path) { return normalize_lexically(path).native(); }

// Whether a file system cannot give a file a second name, so that the file
// a commit replaces is moved aside instead.
bool no_second_names(int err) {
    return err == EPERM || err == EMLINK || err == ENOTSUP || err == EOPNOTSUPP || err == EXDEV || err == ENOSYS;
}

} // namespace

void set_commit_step_hook(CommitStepHook hook) { g_stepHook = hook; }

std::string place_refusal_text(const fs::path& place, bool folder) {
    return "Cannot save to " + path_text(place) + (folder ? ": it is a folder" : ": it is not a regular file");
}

std::string copy_refusal_text(const fs::path& source, std::string_view reason) {
    return "Asset source " + path_text(source) + " cannot be copied: " + std::string(reason);
}

SaveStaging::~SaveStaging() {
    if (!record_.empty()) {
        // A commit cut short by an exception: the previous version returns.
        put_back(placing_);
        ::unlinkat(root_.fd.get(), record_.c_str(), 0);
        staged_.clear();
    }
    for (const auto& file : staged_) ::unlinkat(folders_[file.folder].fd.get(), file.temp.c_str(), 0);
    // Only folders left empty go: a folder this save made holds nothing else.
    for (auto it = madeFolders_.rbegin(); it != madeFolders_.rend(); ++it) ::rmdir(it->c_str());
}

Outcome<Unit> SaveStaging::begin(const fs::path& projectFile) {
    auto parent = parent_folder(projectFile);
    if (!parent) return fail("Project path has no parent directory");
    const fs::path folder = parent->empty() ? fs::path(".") : *parent;
    // The project folder is where the user chose to put the project: its
    // missing parents are made as they are named.
    std::vector<fs::path> missing;
    for (fs::path f = folder; !f.empty(); f = f.parent_path()) {
        struct stat st;
        if (::stat(f.c_str(), &st) == 0) break;
        missing.push_back(f);
        if (f == f.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        madeFolders_.push_back(*it);
        if (::mkdir(it->c_str(), 0777) != 0) {
            const int err = errno;
            madeFolders_.pop_back();
            if (err != EEXIST) return fail(errno_to_string(err));
        }
    }
    auto root = open_project_folder(folder);
    if (!root) return fail(root.error());
    root_ = std::move(root.value());
    settle_dead_saves(root_, projectFile);
    return Unit{};
}

Outcome<Unit> SaveStaging::check_folder(const fs::path& folder) {
    auto opened = folder_of(folder, false);
    if (!opened) return fail(opened.error());
    return Unit{};
}

Outcome<Unit> SaveStaging::check_place(const fs::path& place) {
    auto opened = folder_of(folder_holding(place), false);
    if (!opened) return fail(opened.error());
    if (!opened.value()) return Unit{};
    struct stat st;
    const std::string name = place.filename().native();
    if (::fstatat(folders_[*opened.value()].fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return Unit{};
        return fail(errno_to_string(errno));
    }
    if (S_ISDIR(st.st_mode)) return fail(place_refusal_text(place, true));
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return fail(place_refusal_text(place, false));
    return Unit{};
}

Outcome<Unit> SaveStaging::make_folder(const fs::path& folder) {
    auto made = folder_of(folder, true);
    if (!made) return fail(made.error());
    return Unit{};
}

Outcome<std::optional<std::size_t>> SaveStaging::folder_of(const fs::path& folder, bool make) {
    const std::string key = key_of(folder);
    if (auto it = folderIndex_.find(key); it != folderIndex_.end()) return std::optional<std::size_t>(it->second);
    auto opened = open_folder_beneath(root_, folder, make ? &madeFolders_ : nullptr);
    if (!opened) return fail(opened.error());
    // A missing folder is looked for again once it is to be made.
    if (!opened.value()) return std::optional<std::size_t>();
    folders_.push_back({std::move(opened.value()->fd), std::move(opened.value()->real)});
    folderIndex_[key] = folders_.size() - 1;
    return std::optional<std::size_t>(folders_.size() - 1);
}

void SaveStaging::claim(const fs::path& place) {
    claims_.insert(name_clash_key(key_of(place)));
    exactClaims_.insert(key_of(place));
}

bool SaveStaging::claimed(const fs::path& place) const { return claims_.contains(name_clash_key(key_of(place))); }

bool SaveStaging::claimed_exactly(const fs::path& place) const { return exactClaims_.contains(key_of(place)); }

Outcome<UniqueFd> SaveStaging::create_staged(const fs::path& place) {
    auto folder = folder_of(folder_holding(place), true);
    if (!folder) return fail(folder.error());
    const std::size_t index = *folder.value(); // made when missing
    const int dir = folders_[index].fd.get();
    const std::string name = place.filename().native();
    for (;;) {
        // Noted before it exists, so that it is removed whatever happens.
        staged_.push_back({index, name, staged_file_name(), place});
        UniqueFd file(::openat(dir, staged_.back().temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (!file) {
            const int err = errno;
            staged_.pop_back(); // someone else's file, if the name was taken: not removed
            if (err == EEXIST) continue;
            return fail(errno_to_string(err));
        }
        struct stat st;
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::fchmod(file.get(), st.st_mode & 07777);
        if (::fstat(file.get(), &st) != 0) return fail(errno_to_string(errno));
        staged_.back().device = std::uint64_t(st.st_dev);
        staged_.back().inode = std::uint64_t(st.st_ino);
        return file;
    }
}

Outcome<Unit> SaveStaging::finish_staged(UniqueFd file, int err, std::string label) {
    if (!err && ::close(file.release()) != 0) err = errno;
    if (err) {
        file.reset();
        ::unlinkat(folders_[staged_.back().folder].fd.get(), staged_.back().temp.c_str(), 0);
        staged_.pop_back();
        return fail(errno_to_string(err));
    }
    const Staged& s = staged_.back();
    reads_.add(s.place, folders_[s.folder].real / s.temp, std::move(label));
    return Unit{};
}

Outcome<Unit> SaveStaging::write(const fs::path& place, std::string_view bytes, std::string label) {
    auto file = create_staged(place);
    if (!file) return fail(file.error());
    const int err = write_whole(file.value().get(), bytes, true);
    return finish_staged(std::move(file.value()), err, std::move(label));
}

Outcome<Unit> SaveStaging::copy(const fs::path& place, const fs::path& from, std::string label) {
    struct stat st;
    auto source = open_regular_file(from, kAnySize, st);
    if (!source) return fail(copy_refusal_text(from, source.error()));
    auto file = create_staged(place);
    if (!file) return fail(file.error());
    const int err = copy_whole(source.value().get(), file.value().get(), true);
    return finish_staged(std::move(file.value()), err, std::move(label));
}

Outcome<Unit> SaveStaging::commit() {
    if (staged_.empty()) return Unit{};
    step("staged");
    // The places are looked at again: one that became a folder meanwhile
    // fails the save before anything moves.
    std::vector<PlacedFile> files;
    files.reserve(staged_.size());
    for (const auto& s : staged_) {
        const Folder& folder = folders_[s.folder];
        PlacedFile file{folder.fd.get(), {relative_inside(folder.real, root_.real).value_or(""), s.name, s.temp, {}, s.device, s.inode}};
        struct stat st;
        if (::fstatat(file.folder, s.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISDIR(st.st_mode)) return fail(place_refusal_text(s.place, true));
            file.entry.backup = staged_file_name();
        }
        files.push_back(std::move(file));
    }
    const std::size_t last = files.size() - 1;
    auto renamed = [&](const PlacedFile& f) {
        return ::renameat(f.folder, f.entry.temp.c_str(), f.folder, f.entry.name.c_str()) == 0;
    };
    auto undo = [&](int err) -> Outcome<Unit> {
        put_back(placing_);
        ::unlinkat(root_.fd.get(), record_.c_str(), 0);
        ::fsync(root_.fd.get());
        record_.clear();
        staged_.clear();
        return fail(errno_to_string(err));
    };
    if (last > 0) {
        // The record first, on the disk before anything moves.
        CommitRecord record;
        for (const auto& f : files) record.files.push_back(f.entry);
        const std::string text = commit_record_text(record);
        placing_ = files;
        std::string name = commit_record_name();
        UniqueFd out(::openat(root_.fd.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!out) return fail(errno_to_string(errno));
        record_ = std::move(name);
        int err = write_whole(out.get(), text, true);
        if (!err && ::close(out.release()) != 0) err = errno;
        if (!err && ::fsync(root_.fd.get()) != 0) err = errno;
        if (err) return undo(err);
        step("recorded");
        // Each file to be replaced keeps a second name until the commit ends.
        for (const auto& f : files) {
            const CommitEntry& e = f.entry;
            if (e.backup.empty() || ::linkat(f.folder, e.name.c_str(), f.folder, e.backup.c_str(), 0) == 0) continue;
            if (!no_second_names(errno) || ::renameat(f.folder, e.name.c_str(), f.folder, e.backup.c_str()) != 0)
                return undo(errno);
        }
        flush_folders(files);
        step("kept");
        for (std::size_t k = 0; k < last; ++k) {
            if (!renamed(files[k])) return undo(errno);
            step("placed");
        }
        flush_folders(files);
    }
    // Folders this save made are reached from their parents' entries.
    for (const auto& made : madeFolders_) {
        UniqueFd parent(::open(folder_holding(made).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (parent) ::fsync(parent.get());
    }
    // The moment of the commit: the project file takes its place.
    if (!renamed(files[last])) return last > 0 ? undo(errno) : fail(errno_to_string(errno));
    staged_.clear();
    madeFolders_.clear();
    ::fsync(root_.fd.get());
    step("committed");
    if (last > 0) {
        for (const auto& f : files)
            if (!f.entry.backup.empty()) ::unlinkat(f.folder, f.entry.backup.c_str(), 0);
        ::unlinkat(root_.fd.get(), record_.c_str(), 0);
        record_.clear();
        placing_.clear();
    }
    return Unit{};
}

} // namespace vr::storage
