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
#include "storage/record_file.hpp"
#include "storage/save_record.hpp"

namespace fs = std::filesystem;

namespace vr::storage {

namespace {

constexpr std::string_view kNotItsFiles = "its files are not the ones it wrote";
constexpr std::uint64_t kRecordStartBytes = 64 << 10;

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
// a power cut). A file another user owns is never one of them. `complete`
// tells whether every folder was reached and listed, or found missing.
struct Present {
    std::map<std::string, std::set<std::string>> names;
    bool complete = true;
};

Present names_present(const SaveRecord& record, RecordFolders& folders) {
    std::map<std::string, std::set<std::string>> named;
    for (const auto& folder : record.folders) named[folder];
    for (const auto& file : record.staged) named[file.folder].insert(file.temp);
    if (record.commit)
        for (const auto& e : *record.commit) {
            named[e.folder].insert(e.temp);
            if (!e.backup.empty()) named[e.folder].insert(e.backup);
        }
    Present present;
    for (auto& [folder, names] : named) {
        const auto& opened = folders.open(folder);
        if (opened.err || (opened.fd && !opened.readable)) present.complete = false;
        if (!opened.fd) continue;
        if (opened.readable)
            for (auto& name : names_in_folder(opened.fd.get(), [&](std::string_view n) { return hidden_file_record(n) == record.id; }))
                names.insert(std::move(name));
        for (const auto& name : names)
            if (own_file_at(opened.fd.get(), name.c_str(), opened.keepsInodes)) present.names[folder].insert(name);
    }
    return present;
}

// How ending a record went.
struct Ended {
    int err = 0;               // a step failed: the record stays for the next try
    std::string refusal;       // why a folder of it cannot be reached, when that is the failure
    bool unidentified = false; // its commit's files are not the ones it names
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
    // which carries the record's id, unless the record's commit cannot be
    // read (a name may then be a file the commit kept).
    std::map<std::pair<std::string, std::string>, const StagedFile*> lines;
    for (const auto& file : record.staged) lines[{file.folder, file.temp}] = &file;
    std::vector<PlacedFile> touched;
    for (const auto& [folder, names] : present) {
        const auto& opened = folders.open(folder);
        if (!opened.fd) continue;
        for (const auto& name : names) {
            if (handled.contains({folder, name})) continue;
            auto line = lines.find({folder, name});
            const bool byName = line == lines.end() || !line->second->id.hash;
            if (byName && record.commitUnreadable) {
                if (line != lines.end()) remove_identified(opened.fd.get(), name, line->second->id, opened.keepsInodes);
                continue;
            }
            if (!byName) {
                if (!remove_identified(opened.fd.get(), name, line->second->id, opened.keepsInodes) && !out.err)
                    out.err = errno;
                continue;
            }
            struct stat st;
            if (::fstatat(opened.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
                continue;
            if (::unlinkat(opened.fd.get(), name.c_str(), 0) != 0 && errno != ENOENT && !out.err) out.err = errno;
        }
        touched.push_back({opened.fd.get(), opened.readable, opened.keepsInodes, {}});
    }
    if (int flushed = flush_folders(touched); flushed && !out.err) out.err = flushed;
    return out;
}

// Whether the project where the record was made was reached and none of its
// places there holds any of its names: the record has nothing left to end
// anywhere, unless a copy of the project elsewhere, which settles itself.
// Where that project is away (a stick unplugged, a share gone) or cannot be
// listed, the record stays for it.
bool origin_holds_none(const SaveRecord& record, const ProjectFolder& root, RecordFolders& here) {
    if (record.projectPath == root.real_project().native()) {
        const Present present = names_present(record, here);
        return present.complete && present.names.empty();
    }
    auto made = open_project_folder(record.projectPath);
    if (!made || !made.value().readable || made.value().projectName != record.projectName) return false;
    RecordFolders folders(made.value());
    const Present present = names_present(record, folders);
    return present.complete && present.names.empty();
}

// The hidden name's record id, for a hidden file of a save that stands in
// the folder and is not another user's.
std::optional<std::string> hidden_file_here(int folder, const std::string& name, bool keepsInodes) {
    auto id = hidden_file_record(name);
    if (!id) return std::nullopt;
    const auto st = own_file_at(folder, name.c_str(), keepsInodes);
    if (!st || !(S_ISREG(st->st_mode) || S_ISLNK(st->st_mode))) return std::nullopt;
    return id;
}

} // namespace

std::string interrupted_save_text(const fs::path& projectFile, int err) {
    return interrupted_save_text(projectFile, errno_to_string(err));
}

std::string interrupted_save_text(const fs::path& projectFile, std::string_view reason) {
    return "A save of " + path_text(projectFile) + " was interrupted, and its folder cannot be written to finish it: " +
           std::string(reason);
}

std::string unsettled_files_notice() {
    return "An interrupted save left files in this project's folder that cannot be settled here, so the project may "
           "mix two saved versions. If this is a copy, open the original where it was saved instead. Otherwise check "
           "its layers and thumbnail, save it, then delete the hidden \".vrs-\" files beside it.";
}

bool may_hold_dead_saves(const SaveState& state, const ProjectFolder& root) {
    for (const auto& name : names_in_folder(state.fd.get(), [](std::string_view n) {
             return save_record_id(n).has_value() || n.starts_with(".new-");
         })) {
        // Its start tells whose it is: the places it names there.
        StateRecord looked;
        const bool fresh = !save_record_id(name);
        const Looked look = look_at_record(state.fd.get(), name, looked, fresh ? 0 : kRecordStartBytes);
        if (look == Looked::Running || look == Looked::NotOwn) continue;
        if (fresh) return true; // a record being made when its save stopped
        auto record = look == Looked::Dead ? read_save_record(looked.text) : fail("unreadable");
        if (!record || names_own_places(root, record.value())) return true;
    }
    return false;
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
        StateRecord dead;
        const Looked looked = look_at_record(state.fd.get(), name, dead);
        if (looked == Looked::Running || looked == Looked::NotOwn) continue;
        auto record = looked == Looked::Dead ? read_save_record(dead.text) : fail("unreadable");
        // Empty, cut short before its first line, or of another shape: it
        // can settle nothing.
        if (!record || record.value().id != save_record_id(name) || record.value().empty()) {
            remove(name);
            continue;
        }
        // Another project's, or naming places outside this one: left as it is.
        if (!names_own_places(root, record.value())) continue;
        // One window at a time settles a record.
        const Attempt held = hold_for_settling(dead);
        if (held == Attempt::Failed) continue;
        if (held == Attempt::Again) {
            if (!refusal) refusal = folder_busy_text(root.path, TurnUse::Read);
            continue;
        }
        const SaveRecord& r = record.value();
        RecordFolders folders(root);
        const Present present = names_present(r, folders);
        if (!present.names.empty()) {
            const Ended ended = end_dead_save(r, folders, present.names);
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
        }
        // A record whose commit cannot be read can end no more than it has:
        // what is left of it is told to whoever opens the project.
        if (r.commitUnreadable) {
            remove(name);
            continue;
        }
        RecordFolders settled(root);
        if (origin_holds_none(r, root, settled)) remove(name);
    }
    // A record that a save was making when it stopped, before it was named.
    for (const auto& name : names_in_folder(state.fd.get(), [](std::string_view n) { return n.starts_with(".new-"); })) {
        StateRecord fresh;
        if (look_at_record(state.fd.get(), name, fresh, 0) == Looked::Dead) remove(name);
    }
    if (removed) ::fsync(state.fd.get());
    if (refusal) return fail(*refusal);
    return Unit{};
}

bool holds_unsettled_files(const ProjectFolder& root, const SaveState* state) {
    if (!root.readable) return false;
    const bool keepsInodes = volume_keeps_inodes(root.fd.get());
    std::set<std::string> ids;
    for (const auto& name : names_in_folder(root.fd.get(), [](std::string_view n) { return is_staged_file_name(n); }))
        if (auto id = hidden_file_here(root.fd.get(), name, keepsInodes)) ids.insert(std::move(*id));
    for (const auto& id : ids) {
        // A record of this user's explains its names: its save runs, or it
        // was settled here as far as it can be.
        if (!state) return true;
        UniqueFd record(::openat(state->fd.get(), save_record_name(id).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!record || !is_own_state_file(record.get())) return true;
    }
    return false;
}

} // namespace vr::storage
