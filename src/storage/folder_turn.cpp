#include "storage/folder_turn.hpp"

#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/error_text.hpp"
#include "storage/save_state.hpp"

namespace fs = std::filesystem;

namespace vr::storage {

namespace {

std::chrono::milliseconds g_turnWait = kFolderTurnWait;

// A lock file of the state for a folder that cannot be opened for reading,
// this user's alone: one that another user owns or others may write is
// replaced, not waited for.
Outcome<UniqueFd> state_lock_for(int folder) {
    struct stat st;
    if (::fstat(folder, &st) != 0) return fail(errno_to_string(errno));
    auto state = open_save_state();
    if (!state) return fail(state.error());
    const std::string name = "turn-" + std::to_string(std::uint64_t(st.st_dev)) + "-" + std::to_string(std::uint64_t(st.st_ino));
    for (int tries = 0; tries < 2; ++tries) {
        UniqueFd fd(::openat(state.value().fd.get(), name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
        if (fd && is_own_state_file(fd.get())) return fd;
        if (!fd && errno != ELOOP && errno != EACCES)
            return fail(save_state_text(state.value().path, errno_to_string(errno)));
        ::unlinkat(state.value().fd.get(), name.c_str(), 0);
    }
    return fail(save_state_text(state.value().path, "its turn files cannot be made"));
}

// Whether flock cannot lock this descriptor (a folder on a volume without
// such locks), so that the state's lock file stands in.
bool cannot_lock(int err) { return err == EBADF || err == ENOLCK || err == EOPNOTSUPP || err == EINVAL; }

// Waits for the lock on `fd`; the busy text when the wait runs out. A
// descriptor that cannot be locked at all fails at once, with `unlockable`.
Outcome<Unit> wait_for_lock(int fd, TurnUse use, const fs::path& shown, bool* unlockable = nullptr) {
    const int mode = use == TurnUse::Write ? LOCK_EX : LOCK_SH;
    int err = 0;
    const Attempt locked = retry_within_turn_wait([&] {
        if (::flock(fd, mode | LOCK_NB) == 0) return Attempt::Done;
        err = errno;
        return err == EWOULDBLOCK || err == EINTR ? Attempt::Again : Attempt::Failed;
    });
    if (locked == Attempt::Done) return Unit{};
    if (locked == Attempt::Failed) {
        if (unlockable) *unlockable = cannot_lock(err);
        return fail(errno_to_string(err));
    }
    // Readers alone hold it when a reader could share it.
    TurnUse heldFor = TurnUse::Write;
    if (use == TurnUse::Write) {
        UniqueFd probe(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!probe) probe.reset(::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC));
        if (probe && ::flock(probe.get(), LOCK_SH | LOCK_NB) == 0) heldFor = TurnUse::Read;
    }
    return fail(folder_busy_text(shown, heldFor));
}

} // namespace

void set_folder_turn_wait(std::chrono::milliseconds wait) { g_turnWait = wait; }

Attempt retry_within_turn_wait(const std::function<Attempt()>& attempt) {
    const auto deadline = std::chrono::steady_clock::now() + g_turnWait;
    auto pause = std::chrono::milliseconds(2);
    for (;;) {
        if (const Attempt tried = attempt(); tried != Attempt::Again) return tried;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return Attempt::Again;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

std::string folder_busy_text(const fs::path& folder, TurnUse heldFor) {
    return "Another window is " + std::string(heldFor == TurnUse::Write ? "saving" : "opening") + " a project in " +
           path_text(folder) + "; try again once it is done";
}

Outcome<FolderTurn> take_folder_turn(int folder, bool readable, const fs::path& shown, TurnUse use) {
    FolderTurn turn;
    // A descriptor of its own: the lock goes with it, whatever else holds the folder open.
    if (readable) turn.fd.reset(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (turn.fd) {
        bool unlockable = false;
        auto locked = wait_for_lock(turn.fd.get(), use, shown, &unlockable);
        if (locked) return turn;
        if (!unlockable) return fail(locked.error());
    }
    auto lock = state_lock_for(folder);
    if (!lock) return fail(lock.error());
    turn.fd = std::move(lock.value());
    if (auto locked = wait_for_lock(turn.fd.get(), use, shown); !locked) return fail(locked.error());
    return turn;
}

Outcome<Unit> share_folder_turn(FolderTurn& turn, const fs::path& shown) {
    return wait_for_lock(turn.fd.get(), TurnUse::Read, shown);
}

} // namespace vr::storage
