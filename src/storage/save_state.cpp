/*
 * Finds and opens the per-user folder where save and import records are kept, under an absolute
 * XDG_STATE_HOME or else under the home folder, and otherwise refuses. open_save_state makes
 * missing folders with mode 0700, opens the folder without following a link at its last name, and
 * refuses it when another user owns it. If group or others have any access it is narrowed back to
 * 0700, and records are set aside when they could also write. Every refusal goes through
 * save_state_text, so saves and imports each name themselves.
 */
#include "storage/save_state.hpp"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/error_text.hpp"
#include "storage/file_io.hpp"
#include "storage/save_record.hpp"

namespace fs = std::filesystem;

namespace vr::storage {

namespace {

// The user's home: HOME, else the password database's entry.
std::optional<fs::path> home_folder() {
    // Only an absolute HOME counts; an empty or relative value falls through to the password entry
    // of the effective user.
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return fs::path(home);
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/')
        return fs::path(entry->pw_dir);
    return std::nullopt;
}

std::optional<fs::path> state_folder() {
    // A relative XDG_STATE_HOME is skipped in favour of the home-based default.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/')
        return fs::path(state) / "vistaroam" / "saves";
    if (auto home = home_folder()) return *home / ".local" / "state" / "vistaroam" / "saves";
    return std::nullopt;
}

// Records found in a folder that others could write into are set aside
// under names no open reads, where the user can still look at them.
void set_records_aside(int folder) {
    // Each name that save_record_id accepts is renamed with the prefix "untrusted-", keeping its
    // contents for the user to look at; the folder is flushed afterwards so the renames reach the
    // disk.
    for (const auto& name : names_in_folder(folder, [](std::string_view n) { return save_record_id(n).has_value(); }))
        ::renameat(folder, name.c_str(), folder, ("untrusted-" + name).c_str());
    ::fsync(folder);
}

} // namespace

std::string save_state_text(const fs::path& state, std::string_view reason, RecordOf kind) {
    return std::string("Cannot keep the record of ") + (kind == RecordOf::Import ? "an import" : "a save") + " in " +
           path_text(state) + ": " + std::string(reason);
}

bool is_own_state_file(int fd) {
    struct stat st;
    // 022 are the group and other write bits: a file of mode 0644 passes, 0664 or 0646 does not.
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

Outcome<SaveState> open_save_state(RecordOf kind) {
    const auto refused = [kind](const fs::path& folder, std::string_view reason) {
        return fail(save_state_text(folder, reason, kind));
    };
    auto folder = state_folder();
    if (!folder) return refused("~/.local/state", "the user's home folder is not known");
    // Missing folders are made for this user alone.
    std::vector<fs::path> made;
    if (auto missing = make_missing_folders(*folder, 0700, made); !missing)
        return refused(*folder, missing.error());
    // With O_NOFOLLOW a link as the last name fails the open, so the checks below read the folder
    // itself.
    SaveState state{UniqueFd(::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)), *folder};
    if (!state.fd) return refused(*folder, errno_to_string(errno));
    struct stat st;
    if (::fstat(state.fd.get(), &st) != 0) return refused(*folder, errno_to_string(errno));
    if (st.st_uid != ::geteuid()) return refused(*folder, "it belongs to another user");
    // 077 catches any access by others but only 022 marks the records: 0755 is narrowed to 0700
    // and its records kept, 0775 is narrowed and its records set aside.
    if ((st.st_mode & 077) != 0) {
        if (::fchmod(state.fd.get(), 0700) != 0) return refused(*folder, "others may write into it");
        // Others could have written its records.
        if ((st.st_mode & 022) != 0) set_records_aside(state.fd.get());
    }
    return state;
}

} // namespace vr::storage
