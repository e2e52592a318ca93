#include "storage/save_state.hpp"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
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
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return fs::path(home);
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/')
        return fs::path(entry->pw_dir);
    return std::nullopt;
}

std::optional<fs::path> state_folder() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/')
        return fs::path(state) / "vistaroam" / "saves";
    if (auto home = home_folder()) return *home / ".local" / "state" / "vistaroam" / "saves";
    return std::nullopt;
}

// Records found in a folder that others could write into are set aside
// under names no open reads, where the user can still look at them.
void set_records_aside(int folder) {
    for (const auto& name : names_in_folder(folder, [](std::string_view n) { return save_record_id(n).has_value(); }))
        ::renameat(folder, name.c_str(), folder, ("untrusted-" + name).c_str());
    ::fsync(folder);
}

} // namespace

std::string save_state_text(const fs::path& state, std::string_view reason) {
    return "Cannot keep the record of a save in " + path_text(state) + ": " + std::string(reason);
}

bool is_own_state_file(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

Outcome<SaveState> open_save_state() {
    auto folder = state_folder();
    if (!folder) return fail(save_state_text("~/.local/state", "the user's home folder is not known"));
    // Missing folders are made for this user alone.
    std::vector<fs::path> made;
    if (auto missing = make_missing_folders(*folder, 0700, made); !missing)
        return fail(save_state_text(*folder, missing.error()));
    SaveState state{UniqueFd(::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)), *folder};
    if (!state.fd) return fail(save_state_text(*folder, errno_to_string(errno)));
    struct stat st;
    if (::fstat(state.fd.get(), &st) != 0) return fail(save_state_text(*folder, errno_to_string(errno)));
    if (st.st_uid != ::geteuid()) return fail(save_state_text(*folder, "it belongs to another user"));
    if ((st.st_mode & 077) != 0) {
        if (::fchmod(state.fd.get(), 0700) != 0) return fail(save_state_text(*folder, "others may write into it"));
        // Others could have written its records.
        if ((st.st_mode & 022) != 0) set_records_aside(state.fd.get());
    }
    return state;
}

Outcome<Unit> RecordWriter::begin(const SaveState& state, const std::string& projectName, const std::string& projectPath) {
    state_.reset(::fcntl(state.fd.get(), F_DUPFD_CLOEXEC, 0));
    statePath_ = state.path;
    if (!state_) return fail(save_state_text(statePath_, errno_to_string(errno)));
    // Made and locked under a name no one reads as a record, then named:
    // a record is never seen unlocked while its save runs. Another
    // window's clean-up may take the new file in the moment before it is
    // locked; it is then made afresh.
    for (int tries = 0;; ++tries) {
        id_ = new_record_id();
        const std::string temp = ".new-" + id_, name = save_record_name(id_);
        fd_.reset(::openat(state_.get(), temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd_) return fail(save_state_text(statePath_, errno_to_string(errno)));
        int locked;
        while ((locked = ::flock(fd_.get(), LOCK_EX)) != 0 && errno == EINTR) {}
        int err = locked == 0 ? write_whole(fd_.get(), save_record_start(id_, projectName, projectPath), false) : errno;
        if (!err && ::renameat(state_.get(), temp.c_str(), state_.get(), name.c_str()) != 0) err = errno;
        if (!err) return Unit{};
        ::unlinkat(state_.get(), temp.c_str(), 0);
        fd_.reset();
        if (err != ENOENT || tries == 3) return fail(save_state_text(statePath_, errno_to_string(err)));
    }
}

std::string RecordWriter::next_hidden_name() { return hidden_file_name(id_, ++next_); }

Outcome<Unit> RecordWriter::note(std::string_view lines, bool flush) {
    int err = write_whole(fd_.get(), lines, false);
    if (!err && flush && ::fdatasync(fd_.get()) != 0) err = errno;
    if (!err && flush && !durable_) {
        if (::fsync(state_.get()) != 0) err = errno;
        else durable_ = true;
    }
    if (err) return fail(save_state_text(statePath_, errno_to_string(err)));
    return Unit{};
}

void RecordWriter::drop() {
    if (fd_) ::unlinkat(state_.get(), save_record_name(id_).c_str(), 0);
    keep();
}

void RecordWriter::keep() { fd_.reset(); }

} // namespace vr::storage
