#include "storage/commit_steps.hpp"

#include <cerrno>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/unique_fd.hpp"

namespace vr::storage {

namespace {

FlushHook g_flushHook = nullptr;

// Whether `name` in the file's folder is the file `id` identifies; false
// when it is absent or another.
bool holds(const PlacedFile& file, const std::string& name, const FileIdentity& id) {
    return is_identified(file.folder, name.c_str(), id, file.keepsInodes);
}

bool present(const PlacedFile& file, const std::string& name) {
    struct stat st;
    return ::fstatat(file.folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Whether a file stands at one of the commit's hidden names: one that
// another user owns was never this save's, and is left alone.
bool hidden_present(const PlacedFile& file, const std::string& name) {
    return own_file_at(file.folder, name.c_str(), file.keepsInodes).has_value();
}

// What a commit's place holds.
enum class Place { Free, Staged, Kept, Other };

Place place_of(const PlacedFile& file) {
    const CommitEntry& e = file.entry;
    if (!present(file, e.name)) return Place::Free;
    if (holds(file, e.name, e.staged)) return Place::Staged;
    if (!e.backup.empty() && holds(file, e.name, e.kept)) return Place::Kept;
    return Place::Other;
}

// Keeps the first error of several steps.
struct FirstError {
    int err = 0;
    void note(bool done) {
        if (!done && !err) err = errno;
    }
};

bool remove_identified(const PlacedFile& file, const std::string& name, const FileIdentity& id) {
    return remove_identified(file.folder, name, id, file.keepsInodes);
}

} // namespace

bool remove_identified(int folder, const std::string& name, const FileIdentity& id, bool keepsInodes) {
    if (!is_identified(folder, name.c_str(), id, keepsInodes)) return true;
    return ::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT;
}

void set_flush_hook(FlushHook hook) { g_flushHook = hook; }

int flush_folder(int folder, bool flushable) {
    if (folder < 0 || !flushable) return 0;
    if (g_flushHook) return g_flushHook(folder);
    return ::fsync(folder) == 0 ? 0 : errno;
}

int flush_made_folders(const std::vector<std::filesystem::path>& made) {
    for (const auto& folder : made) {
        const std::filesystem::path parent = folder.has_parent_path() ? folder.parent_path() : ".";
        UniqueFd fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd) continue;
        if (int err = flush_folder(fd.get(), true)) return err;
    }
    return 0;
}

int flush_file(int fd) {
    if (g_flushHook) return g_flushHook(fd);
    return ::fsync(fd) == 0 ? 0 : errno;
}

bool still_staged(const PlacedFile& file) {
    return file.folder >= 0 && holds(file, file.entry.temp, file.entry.staged);
}

HeldVersion held_version(const std::vector<PlacedFile>& files) {
    bool previous = true, fresh = true;
    for (const auto& file : files) {
        if (file.folder < 0) return HeldVersion::Mixed;
        const Place place = place_of(file);
        // A place that was free before the commit is free in the previous version.
        previous = previous && (file.entry.backup.empty() ? place == Place::Free : place == Place::Kept);
        fresh = fresh && place == Place::Staged;
    }
    return previous ? HeldVersion::Previous : fresh ? HeldVersion::New : HeldVersion::Mixed;
}

bool holds_later_work(const std::vector<PlacedFile>& files) {
    for (const auto& file : files)
        if (file.folder >= 0 && place_of(file) == Place::Other) return true;
    return false;
}

bool has_unidentified(const std::vector<PlacedFile>& files) {
    for (const auto& file : files) {
        if (file.folder < 0) continue;
        const CommitEntry& e = file.entry;
        if (hidden_present(file, e.temp) && !holds(file, e.temp, e.staged)) return true;
        if (!e.backup.empty() && hidden_present(file, e.backup) && !holds(file, e.backup, e.kept)) return true;
    }
    return false;
}

int put_back(const std::vector<PlacedFile>& files) {
    FirstError first;
    for (const auto& file : files) {
        if (file.folder < 0) continue;
        const CommitEntry& e = file.entry;
        if (!e.backup.empty()) {
            // Later work in the place stays, and the file it replaced goes.
            // A kept link to the file still in place leaves the place as it
            // is (a rename between two names of one file does nothing), so
            // the kept name is dropped afterwards in that case.
            if (place_of(file) == Place::Other) {
                first.note(remove_identified(file, e.backup, e.kept));
            } else if (holds(file, e.backup, e.kept)) {
                const bool back = ::renameat(file.folder, e.backup.c_str(), file.folder, e.name.c_str()) == 0;
                first.note(back);
                if (back) first.note(remove_identified(file, e.backup, e.kept));
            }
        } else {
            first.note(remove_identified(file, e.name, e.staged));
        }
        first.note(remove_identified(file, e.temp, e.staged));
        // The project file's staged file, the last, tells the next try which
        // way the commit goes: it goes only once all else is back.
        if (first.err) break;
    }
    if (int err = flush_folders(files); err && !first.err) first.err = err;
    return first.err;
}

int finish_commit(const std::vector<PlacedFile>& files) {
    FirstError first;
    for (const auto& file : files) {
        if (!still_staged(file)) continue;
        const Place place = place_of(file);
        if (place == Place::Free || place == Place::Kept)
            first.note(::renameat(file.folder, file.entry.temp.c_str(), file.folder, file.entry.name.c_str()) == 0);
        else // later work stands there: the staged file gives way
            first.note(remove_identified(file, file.entry.temp, file.entry.staged));
    }
    if (int err = flush_folders(files); err || first.err) return first.err ? first.err : err;
    for (const auto& file : files)
        if (file.folder >= 0 && !file.entry.backup.empty()) first.note(remove_identified(file, file.entry.backup, file.entry.kept));
    return first.err;
}

int drop_commit(const std::vector<PlacedFile>& files) {
    FirstError first;
    for (const auto& file : files) {
        if (file.folder < 0) continue;
        first.note(remove_identified(file, file.entry.temp, file.entry.staged));
        if (!file.entry.backup.empty()) first.note(remove_identified(file, file.entry.backup, file.entry.kept));
    }
    if (int err = flush_folders(files); err && !first.err) first.err = err;
    return first.err;
}

int flush_folders(const std::vector<PlacedFile>& files) {
    std::set<int> done;
    int first = 0;
    for (const auto& file : files)
        if (file.folder >= 0 && done.insert(file.folder).second)
            if (int err = flush_folder(file.folder, file.flushable); err && !first) first = err;
    return first;
}

} // namespace vr::storage
