#include "storage/save_staging.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/commit_steps.hpp"
#include "storage/dead_saves.hpp"
#include "storage/error_text.hpp"
#include "storage/file_io.hpp"
#include "storage/file_names.hpp"

namespace fs = std::filesystem;

namespace vr::storage {

namespace {

CommitStepHook g_stepHook = nullptr;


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

void commit_step(std::string_view name) {
    if (g_stepHook) g_stepHook(name);
}

std::string place_refusal_text(const fs::path& place, bool folder) {
    return "Cannot save to " + path_text(place) + (folder ? ": it is a folder" : ": it is not a regular file");
}

std::string copy_refusal_text(const fs::path& source, std::string_view reason) {
    return "Asset source " + path_text(source) + " cannot be copied: " + std::string(reason);
}

SaveStaging::~SaveStaging() {
    bool whole = !committed_;
    if (!placing_.empty() && !committed_) {
        // A commit cut short by an exception: the previous version returns.
        whole = put_back(placing_) == 0;
    } else if (!committed_) {
        for (const auto& file : staged_) {
            const Folder& folder = folders_[file.folder];
            whole = remove_identified(folder.fd.get(), file.temp, file.id, folder.keepsInodes) && whole;
        }
    }
    // What could not be undone stays named in the record for the next try.
    if (whole) record_.drop();
    else record_.keep();
    // Only folders left empty go: a folder this save made holds nothing else.
    for (auto it = madeFolders_.rbegin(); it != madeFolders_.rend(); ++it) ::rmdir(it->c_str());
}

std::string SaveStaging::recorded(const Folder& folder) const {
    return relative_inside(folder.real, root_.real).value_or("");
}

Outcome<Unit> SaveStaging::begin(const fs::path& projectFile) {
    if (auto made = make_project_folder(projectFile, madeFolders_); !made) return made;
    auto root = open_project_folder(projectFile);
    if (!root) return fail(root.error());
    root_ = std::move(root.value());
    auto state = open_save_state();
    if (!state) return fail(state.error());
    state_ = std::move(state.value());
    return record_.begin(state_, root_.projectName, root_.real_project().native());
}

Outcome<Unit> SaveStaging::take_turn() {
    if (auto turn = take_folder_turn(root_, TurnUse::Write); !turn) return turn;
    return settle_dead_saves(root_, state_, SettleFor::Save);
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
    const bool keepsInodes = volume_keeps_inodes(opened.value()->fd.get());
    folders_.push_back({std::move(opened.value()->fd), opened.value()->readable, keepsInodes, false,
                        std::move(opened.value()->real)});
    folderIndex_[key] = folders_.size() - 1;
    return std::optional<std::size_t>(folders_.size() - 1);
}

std::string SaveStaging::claim_key(const fs::path& place) {
    // Two folders that are one (through a link inside the assets folder)
    // give one key.
    auto folder = folder_of(folder_holding(place), false);
    if (folder && folder.value()) return (folders_[*folder.value()].real / place.filename()).native();
    return key_of(place);
}

void SaveStaging::claim(const fs::path& place) {
    claims_.insert(name_clash_key(claim_key(place)));
    exactClaims_.insert(key_of(place));
}

bool SaveStaging::claimed(const fs::path& place) { return claims_.contains(name_clash_key(claim_key(place))); }

bool SaveStaging::claimed_exactly(const fs::path& place) const { return exactClaims_.contains(key_of(place)); }

Outcome<UniqueFd> SaveStaging::create_staged(const fs::path& folderPath, const fs::path& place) {
    auto folder = folder_of(folderPath, true);
    if (!folder) return fail(folder.error());
    const std::size_t index = *folder.value(); // made when missing
    const int dir = folders_[index].fd.get();
    const std::string name = place.filename().native();
    const std::string where = recorded(folders_[index]);
    // The folder is named in the record, on the disk, before any file of
    // this save is made in it: whatever happens then, every file the save
    // staged there is found by its name and removed.
    if (!folders_[index].declared) {
        if (auto noted = record_.note(folder_line(where), true); !noted) return fail(noted.error());
        folders_[index].declared = true;
    }
    auto hidden = record_.create_hidden(dir);
    if (!hidden) return fail(hidden.error());
    Staged staged{index, name, std::move(hidden.value().name), place, {}};
    UniqueFd file = std::move(hidden.value().fd);
    struct stat st;
    if (::fstat(file.get(), &st) != 0) {
        const int err = errno;
        ::unlinkat(dir, staged.temp.c_str(), 0);
        return fail(errno_to_string(err));
    }
    staged.id.inode = std::uint64_t(st.st_ino);
    if (auto noted = record_.note(staged_file_line({where, staged.temp, staged.id}), false); !noted) {
        ::unlinkat(dir, staged.temp.c_str(), 0);
        return fail(noted.error());
    }
    keep_permissions(dir, name, staged.temp);
    staged_.push_back(std::move(staged));
    return file;
}

Outcome<Unit> SaveStaging::finish_staged(UniqueFd file, int err, std::optional<std::uint64_t> hash) {
    struct stat st;
    if (!err && ::fstat(file.get(), &st) != 0) err = errno;
    if (!err && !hash && !(hash = content_hash_of(file.get()))) err = errno ? errno : EIO;
    if (!err && ::close(file.release()) != 0) err = errno;
    Staged& s = staged_.back();
    std::optional<std::string> failed;
    if (err) failed = errno_to_string(err);
    if (!failed) {
        s.id.size = std::uint64_t(st.st_size);
        s.id.hash = hash;
        if (auto noted = record_.note(staged_file_line({recorded(folders_[s.folder]), s.temp, s.id}), false); !noted)
            failed = noted.error();
    }
    if (failed) {
        file.reset();
        ::unlinkat(folders_[s.folder].fd.get(), s.temp.c_str(), 0);
        staged_.pop_back();
        return fail(*failed);
    }
    return Unit{};
}

Outcome<Unit> SaveStaging::write(const fs::path& place, std::string_view bytes, std::string label) {
    auto file = create_staged(folder_holding(place), place);
    if (!file) return fail(file.error());
    const int err = write_whole(file.value().get(), bytes, true);
    if (auto staged = finish_staged(std::move(file.value()), err, content_hash(bytes)); !staged) return staged;
    const Staged& s = staged_.back();
    reads_.add(s.place, folders_[s.folder].real / s.temp, std::move(label));
    return Unit{};
}

Outcome<SaveStaging::Copy> SaveStaging::copy(const fs::path& folder, const fs::path& from,
                                             const std::optional<CopyBound>& bound) {
    struct stat st;
    commit_step("copying");
    auto source = open_regular_file(from, kAnySize, st);
    if (!source) return fail(copy_refusal_text(from, source.error()));
    auto file = create_staged(folder, {});
    if (!file) return fail(file.error());
    const int err = copy_whole(source.value().get(), file.value().get(), true, bound ? bound->most : kAnySize);
    // A copy cut short is removed like any that failed.
    auto staged = finish_staged(std::move(file.value()), err == kCopyPassedMost ? EFBIG : err, std::nullopt);
    if (err == kCopyPassedMost) return fail(bound->refusal);
    if (!staged) return fail(staged.error());
    return Copy{staged_.size() - 1, *staged_.back().id.size};
}

void SaveStaging::place_copy(const Copy& copy, const fs::path& place, std::string label) {
    Staged& s = staged_[copy.staged];
    s.place = place;
    s.name = place.filename().native();
    keep_permissions(folders_[s.folder].fd.get(), s.name, s.temp);
    reads_.add(s.place, folders_[s.folder].real / s.temp, std::move(label));
}

Outcome<Unit> SaveStaging::undo(int err) {
    // What cannot be put back now stays named in the record for the next try.
    if (put_back(placing_) == 0) record_.drop();
    else record_.keep();
    placing_.clear();
    staged_.clear();
    return fail(errno_to_string(err));
}

Outcome<Unit> SaveStaging::commit() {
    if (staged_.empty()) return Unit{};
    commit_step("staged");
    // The places are looked at again: one that became a folder meanwhile
    // fails the save before anything moves.
    std::vector<PlacedFile> files;
    files.reserve(staged_.size());
    for (const auto& s : staged_) {
        const Folder& folder = folders_[s.folder];
        PlacedFile file{folder.fd.get(), folder.flushable, folder.keepsInodes, {recorded(folder), s.name, s.temp, {}, s.id, {}}};
        struct stat st;
        if (::fstatat(file.folder, s.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISDIR(st.st_mode)) return fail(place_refusal_text(s.place, true));
            file.entry.backup = record_.next_hidden_name();
            // A file that cannot be read is told by its inode alone.
            file.entry.kept = identity_at(file.folder, s.name.c_str())
                                  .value_or(FileIdentity{std::uint64_t(st.st_ino), std::uint64_t(st.st_size), {}});
        }
        files.push_back(std::move(file));
    }
    const std::size_t last = files.size() - 1;
    auto renamed = [&](const PlacedFile& f) {
        return ::renameat(f.folder, f.entry.temp.c_str(), f.folder, f.entry.name.c_str()) == 0;
    };
    if (last > 0) {
        // The commit is named in the record, on the disk before anything moves.
        std::vector<CommitEntry> entries;
        for (const auto& f : files) entries.push_back(f.entry);
        if (auto noted = record_.note(commit_lines(entries), true); !noted) return fail(noted.error());
        placing_ = files;
        commit_step("recorded");
        // Each file to be replaced keeps a second name until the commit ends.
        for (const auto& f : files) {
            const CommitEntry& e = f.entry;
            if (e.backup.empty()) continue;
            if (volume_has_hard_links(f.folder)) {
                if (::linkat(f.folder, e.name.c_str(), f.folder, e.backup.c_str(), 0) == 0) continue;
                if (!no_second_names(errno)) return undo(errno);
            }
            if (::renameat(f.folder, e.name.c_str(), f.folder, e.backup.c_str()) != 0)
                return undo(errno);
        }
        if (int flushed = flush_folders(files)) return undo(flushed);
        commit_step("kept");
        for (std::size_t k = 0; k < last; ++k) {
            if (!renamed(files[k])) return undo(errno);
            commit_step("placed");
        }
        if (int flushed = flush_folders(files)) return undo(flushed);
    }
    // Folders this save made are reached from their parents' entries.
    if (int err = flush_made_folders(madeFolders_)) return last > 0 ? undo(err) : fail(errno_to_string(err));
    // The moment of the commit: the project file takes its place.
    if (!renamed(files[last])) return last > 0 ? undo(errno) : fail(errno_to_string(errno));
    committed_ = true;
    staged_.clear();
    madeFolders_.clear();
    // Not on the disk yet: the save is not answered as done, and the record
    // stays for the next save or open to end.
    if (int err = flush_folder(root_.fd.get(), root_.readable)) {
        record_.keep();
        return fail(errno_to_string(err));
    }
    commit_step("committed");
    if (last > 0) {
        bool whole = true;
        for (const auto& f : files)
            if (!f.entry.backup.empty())
                whole = remove_identified(f.folder, f.entry.backup, f.entry.kept, f.keepsInodes) && whole;
        placing_.clear();
        if (!whole) {
            record_.keep();
            return Unit{};
        }
    }
    record_.drop();
    return Unit{};
}

} // namespace vr::storage
