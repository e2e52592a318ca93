#include "storage/dead_saves.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "storage/commit_steps.hpp"
#include "storage/error_text.hpp"
#include "storage/file_io.hpp"
#include "storage/save_record.hpp"

namespace fs = std::filesystem;

namespace vr::storage {

namespace {

constexpr std::string_view kNotItsFiles = "its files are not the ones it wrote";
constexpr std::uint64_t kRecordStartBytes = 64 << 10;

// A record of the state whose save is over: its writer holds it locked
// while it runs. Only a record that is this user's alone is read.
struct DeadRecord {
    UniqueFd fd;
    std::string text;
};

enum class Looked { Dead, Skipped, Unreadable };

// Reads the record's first `upTo` bytes (a line cut there ends it).
Looked look_at(int state, const std::string& name, DeadRecord& out, std::uint64_t upTo = kMaxSaveRecordBytes) {
    out.fd.reset(::openat(state, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!out.fd || !is_own_state_file(out.fd.get())) return Looked::Skipped;
    if (::flock(out.fd.get(), LOCK_EX | LOCK_NB) != 0) return Looked::Skipped;
    struct stat st;
    if (::fstat(out.fd.get(), &st) != 0 || std::uint64_t(st.st_size) > kMaxSaveRecordBytes) return Looked::Unreadable;
    if (read_range_into(out.fd.get(), 0, std::min(std::uint64_t(st.st_size), upTo), out.text)) return Looked::Unreadable;
    return Looked::Dead;
}

// Whether a record's folder is one of the project's own: the project folder
// (for the project file alone, when `name` is given) or one inside its
// assets folder.
bool own_place(const ProjectFolder& root, const std::string& folder, const std::string* name) {
    if (folder.empty()) return !name || *name == root.projectName;
    return folder == root.assets || folder.starts_with(root.assets + "/");
}

// Whether every place a record names is one of the project's own.
bool names_own_places(const ProjectFolder& root, const SaveRecord& record) {
    if (record.projectName != root.projectName) return false;
    if (record.commit) {
        if (record.commit->back().folder != "" || record.commit->back().name != root.projectName) return false;
        for (const auto& e : *record.commit)
            if (!own_place(root, e.folder, &e.name)) return false;
    }
    for (const auto& folder : record.folders)
        if (!own_place(root, folder, nullptr)) return false;
    for (const auto& file : record.staged)
        if (!own_place(root, file.folder, nullptr)) return false;
    return true;
}

// The project's folders a record names, each opened once and shared.
class RecordFolders {
public:
    explicit RecordFolders(const ProjectFolder& root) : root_(root) {}

    struct Folder {
        UniqueFd fd; // absent when the folder is gone
        bool readable = false;
        bool keepsInodes = true;
        int err = 0;         // it cannot be reached
        std::string refusal; // why the walk refuses it
    };

    const Folder& open(const std::string& folder) {
        auto found = folders_.find(folder);
        if (found == folders_.end()) {
            Folder opened;
            auto beneath = open_folder_beneath(root_, root_.path / folder);
            if (!beneath) {
                opened.err = EACCES;
                opened.refusal = beneath.error();
            } else if (beneath.value()) {
                opened.fd = std::move(beneath.value()->fd);
                opened.readable = beneath.value()->readable;
                opened.keepsInodes = volume_keeps_inodes(opened.fd.get());
            }
            found = folders_.emplace(folder, std::move(opened)).first;
        }
        return found->second;
    }

private:
    const ProjectFolder& root_;
    std::map<std::string, Folder> folders_;
};

// The hidden names of a record that stand in the project: each folder it
// names with the names there, those its lines name and, in the folders
// that can be listed, every other name of the record's (a line lost with
// a power cut).
std::map<std::string, std::set<std::string>> names_present(const SaveRecord& record, RecordFolders& folders) {
    std::map<std::string, std::set<std::string>> named;
    for (const auto& folder : record.folders) named[folder];
    for (const auto& file : record.staged) named[file.folder].insert(file.temp);
    if (record.commit)
        for (const auto& e : *record.commit) {
            named[e.folder].insert(e.temp);
            if (!e.backup.empty()) named[e.folder].insert(e.backup);
        }
    std::map<std::string, std::set<std::string>> present;
    for (auto& [folder, names] : named) {
        const auto& opened = folders.open(folder);
        if (!opened.fd) continue;
        if (opened.readable)
            for (auto& name : names_in_folder(opened.fd.get(), [&](std::string_view n) { return hidden_file_record(n) == record.id; }))
                names.insert(std::move(name));
        for (const auto& name : names) {
            struct stat st;
            if (::fstatat(opened.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) present[folder].insert(name);
        }
    }
    return present;
}

// How ending a record went.
struct Ended {
    int err = 0;               // a step failed: the record stays for the next try
    std::string refusal;       // why a folder of it cannot be reached, when that is the failure
    bool unidentified = false; // its commit's files are not the ones it names
    bool leftover = false;     // a staged file that is not the one it names stays
    std::optional<HeldVersion> held; // what the places hold, when a commit was recorded
};

// Ends a dead save of the project: its commit, when it was recorded, and
// the files it staged.
Ended end_dead_save(const SaveRecord& record, RecordFolders& folders,
                    const std::map<std::string, std::set<std::string>>& present) {
    Ended out;
    std::set<std::pair<std::string, std::string>> handled;
    if (record.commit) {
        std::vector<PlacedFile> files;
        for (const auto& entry : *record.commit) {
            const auto& folder = folders.open(entry.folder);
            if (folder.err && !out.err) {
                out.err = folder.err;
                out.refusal = folder.refusal;
            }
            files.push_back({folder.fd ? folder.fd.get() : -1, folder.readable, folder.keepsInodes, entry});
            handled.insert({entry.folder, entry.temp});
            handled.insert({entry.folder, entry.backup});
        }
        if (out.err) {
            out.held = HeldVersion::Mixed; // not known to stand whole
            return out;
        }
        if (has_unidentified(files)) {
            out.unidentified = true;
            return out;
        }
        out.held = held_version(files);
        // Work saved after this save stands in its project file's place:
        // nothing of this save's is reverted. Later work in another place
        // stays as it is, whichever way the rest of the commit goes.
        if (holds_later_work({files.back()})) out.err = drop_commit(files);
        else if (still_staged(files.back())) out.err = put_back(files);
        else out.err = finish_commit(files);
        if (out.err) {
            out.held = held_version(files);
            return out;
        }
    }
    // What it staged: a file whose content the record holds goes only when
    // it is that file; one staged while the save stopped goes by its name,
    // which carries the record's id.
    std::map<std::pair<std::string, std::string>, const StagedFile*> lines;
    for (const auto& file : record.staged) lines[{file.folder, file.temp}] = &file;
    std::vector<PlacedFile> touched;
    for (const auto& [folder, names] : present) {
        const auto& opened = folders.open(folder);
        if (!opened.fd) continue;
        for (const auto& name : names) {
            if (handled.contains({folder, name})) continue;
            auto line = lines.find({folder, name});
            FileIdentity id;
            bool byName = line == lines.end() || !line->second->id.hash;
            if (!byName) id = line->second->id;
            struct stat st;
            if (!byName && !is_identified(opened.fd.get(), name.c_str(), id, opened.keepsInodes)) {
                out.leftover = true;
                continue;
            }
            if (byName && (::fstatat(opened.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                           !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))))
                continue;
            if (::unlinkat(opened.fd.get(), name.c_str(), 0) != 0 && errno != ENOENT && !out.err) out.err = errno;
        }
        touched.push_back({opened.fd.get(), opened.readable, opened.keepsInodes, {}});
    }
    if (int flushed = flush_folders(touched); flushed && !out.err) out.err = flushed;
    return out;
}

// Whether the state holds a record that no running save holds and that
// may be the project's (one of another project's places settles nothing
// here), or a record being made that no running save holds.
bool has_dead_records(const SaveState& state, const ProjectFolder& root) {
    for (const auto& name : names_in_folder(state.fd.get(), [](std::string_view n) {
             return save_record_id(n).has_value() || n.starts_with(".new-");
         })) {
        if (!save_record_id(name)) {
            UniqueFd fd(::openat(state.fd.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return true;
            continue;
        }
        // Its start tells whose it is: the places it names there.
        DeadRecord dead;
        const Looked looked = look_at(state.fd.get(), name, dead, kRecordStartBytes);
        if (looked == Looked::Skipped) continue;
        auto record = looked == Looked::Dead ? read_save_record(dead.text) : fail("unreadable");
        if (!record || names_own_places(root, record.value())) return true;
    }
    return false;
}

// Whether the project where the record was made, when that is another
// folder than `root` (the project was copied, and this is the copy), still
// holds files of the record: the record stays for that project's next open.
bool still_needed_where_made(const SaveRecord& record, const ProjectFolder& root) {
    if (record.projectPath == root.real_project().native()) return false;
    auto made = open_project_folder(record.projectPath);
    if (!made || made.value().projectName != root.projectName) return false;
    RecordFolders folders(made.value());
    return !names_present(record, folders).empty();
}

// Whether the project file in `root` is, to its content, the one the record
// staged: the save reached this project file, wherever it stands now.
bool project_file_was_staged_by(const SaveRecord& record, const ProjectFolder& root) {
    const auto standing = identity_at(root.fd.get(), root.projectName.c_str());
    if (!standing) return false;
    for (const auto& file : record.staged)
        if (file.folder.empty() && file.id.size == standing->size && file.id.hash && file.id.hash == standing->hash)
            return true;
    return false;
}

} // namespace

std::string interrupted_save_text(const fs::path& projectFile, int err) {
    return interrupted_save_text(projectFile, errno_to_string(err));
}

std::string interrupted_save_text(const fs::path& projectFile, std::string_view reason) {
    return "A save of " + path_text(projectFile) + " was interrupted, and its folder cannot be written to finish it: " +
           std::string(reason);
}

Outcome<Unit> settle_dead_saves(const ProjectFolder& root, const SaveState& state, SettleFor use) {
    const fs::path project = root.path / root.projectName;
    std::optional<std::string> refusal;
    bool removed = false;
    auto remove = [&](const std::string& name) {
        if (::unlinkat(state.fd.get(), name.c_str(), 0) == 0) removed = true;
    };
    for (const auto& name : names_in_folder(state.fd.get(), [](std::string_view n) { return save_record_id(n).has_value(); })) {
        // A save that runs still holds its record; one that is not this
        // user's alone is not acted on.
        DeadRecord dead;
        const Looked looked = look_at(state.fd.get(), name, dead);
        if (looked == Looked::Skipped) continue;
        auto record = looked == Looked::Dead ? read_save_record(dead.text) : fail("unreadable");
        // Empty, cut short before its first line, or of another shape: it
        // can settle nothing.
        if (!record || record.value().id != save_record_id(name) || record.value().empty()) {
            remove(name);
            continue;
        }
        const SaveRecord& r = record.value();
        // Another project's, or naming places outside this one: left as it is.
        if (!names_own_places(root, r)) continue;
        RecordFolders folders(root);
        const auto present = names_present(r, folders);
        if (present.empty()) {
            // Nothing of it stands here. Where it was made, or where its
            // project file went once in place, nothing is left of it.
            if (r.projectPath == root.real_project().native() || project_file_was_staged_by(r, root)) remove(name);
            continue;
        }
        const Ended ended = end_dead_save(r, folders, present);
        if (ended.unidentified) {
            if (!refusal) refusal = interrupted_save_text(project, kNotItsFiles);
            continue;
        }
        if (ended.err) {
            // An open goes on where one version stands whole; the record
            // stays for one that can write.
            const bool whole = !ended.held || *ended.held != HeldVersion::Mixed;
            if ((use == SettleFor::Save || !whole) && !refusal)
                refusal = ended.refusal.empty() ? interrupted_save_text(project, ended.err)
                                                : interrupted_save_text(project, ended.refusal);
            continue;
        }
        if (!ended.leftover && !still_needed_where_made(r, root)) remove(name);
    }
    // A record that a save was making when it stopped, before it was named.
    for (const auto& name : names_in_folder(state.fd.get(), [](std::string_view n) { return n.starts_with(".new-"); })) {
        UniqueFd fd(::openat(state.fd.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (fd && is_own_state_file(fd.get()) && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) remove(name);
    }
    if (removed) ::fsync(state.fd.get());
    if (refusal) return fail(*refusal);
    return Unit{};
}

Outcome<std::optional<ProjectFolder>> settle_project_for_open(const fs::path& projectFile) {
    auto root = open_project_folder(projectFile);
    if (!root) return std::optional<ProjectFolder>();
    auto state = open_save_state();
    // Opens share the turn; one that finds a dead save to settle takes it
    // alone for that moment.
    if (auto turn = take_folder_turn(root.value(), TurnUse::Read); !turn) return fail(turn.error());
    if (!state || !has_dead_records(state.value(), root.value())) return std::optional<ProjectFolder>(std::move(root.value()));
    if (auto turn = take_folder_turn(root.value(), TurnUse::Write); !turn) return fail(turn.error());
    if (auto settled = settle_dead_saves(root.value(), state.value(), SettleFor::Open); !settled)
        return fail(settled.error());
    if (auto shared = share_folder_turn(*root.value().turn, root.value().path); !shared) return fail(shared.error());
    return std::optional<ProjectFolder>(std::move(root.value()));
}

} // namespace vr::storage
