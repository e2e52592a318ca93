#include "storage/save_state.hpp"

#include <cerrno>
#include <cstdlib>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/error_text.hpp"
#include "storage/file_io.hpp"

namespace fs = std::filesystem;

namespace vr::storage {

namespace {

std::chrono::milliseconds g_turnWait = kFolderTurnWait;

std::string unusable_text(const fs::path& folder, const std::string& reason) {
    return "Cannot keep the record of a save in " + path_text(folder) + ": " + reason;
}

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

} // namespace

std::string path_key(const fs::path& path) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : path.native()) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (int shift = 60; shift >= 0; shift -= 4) out += digits[(hash >> shift) & 15];
    return out;
}

void set_folder_turn_wait(std::chrono::milliseconds wait) { g_turnWait = wait; }

std::string folder_busy_text(const fs::path& folder) {
    return "Another window is saving a project in " + path_text(folder) + "; try again once it is done";
}

Outcome<SaveState> open_save_state() {
    auto folder = state_folder();
    if (!folder) return fail(unusable_text("~/.local/state", "the user's home folder is not known"));
    // Missing folders are made for this user alone.
    std::vector<fs::path> made;
    if (auto missing = make_missing_folders(*folder, 0700, made); !missing)
        return fail(unusable_text(*folder, missing.error()));
    SaveState state{UniqueFd(::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)), *folder};
    if (!state.fd) return fail(unusable_text(*folder, errno_to_string(errno)));
    struct stat st;
    if (::fstat(state.fd.get(), &st) != 0) return fail(unusable_text(*folder, errno_to_string(errno)));
    if (st.st_uid != ::geteuid()) return fail(unusable_text(*folder, "it belongs to another user"));
    if ((st.st_mode & 077) != 0 && ::fchmod(state.fd.get(), 0700) != 0)
        return fail(unusable_text(*folder, "others may write into it"));
    return state;
}

Outcome<FolderTurn> wait_for_folder_turn(const SaveState& state, const fs::path& realFolder, const fs::path& shown) {
    const std::string name = "turn-" + path_key(realFolder);
    FolderTurn turn{UniqueFd(::openat(state.fd.get(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600))};
    if (!turn.fd) return fail(unusable_text(state.path, errno_to_string(errno)));
    const auto deadline = std::chrono::steady_clock::now() + g_turnWait;
    auto pause = std::chrono::milliseconds(2);
    for (;;) {
        if (::flock(turn.fd.get(), LOCK_EX | LOCK_NB) == 0) return turn;
        if (errno != EWOULDBLOCK && errno != EINTR) return fail(unusable_text(state.path, errno_to_string(errno)));
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return fail(folder_busy_text(shown));
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

} // namespace vr::storage
