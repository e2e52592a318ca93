// The turn that saves, opens and imports of the projects in one folder
// take, in this program and in every other window: a lock on the folder
// itself, which every path to it shares (a link, a bind mount, a share
// mounted twice, another case spelling). Saves and imports write, and take
// it alone; opens only read, and share it. Where the folder cannot be
// opened for reading, the lock is taken in the program's private state,
// keyed by the folder's device and inode. No one waits more than a few
// seconds for another window.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "app/outcome.hpp"
#include "storage/unique_fd.hpp"

namespace vr::storage {

enum class TurnUse { Read, Write };

// A turn on a folder, held while this stands.
struct FolderTurn {
    UniqueFd fd;
};

// Waits for the turn on the folder open as `folder` (for reading when
// `readable`, else for writing into only), a few seconds at most; then
// fails with a text that names the folder as `shown` and says what the
// other window does.
Outcome<FolderTurn> take_folder_turn(int folder, bool readable, const std::filesystem::path& shown, TurnUse use);
// Lets other readers share a turn taken for writing (an open, once it has
// settled what a dead save left).
Outcome<Unit> share_folder_turn(FolderTurn& turn, const std::filesystem::path& shown);

std::string folder_busy_text(const std::filesystem::path& folder, TurnUse heldFor);

// How one try at something another window may hold went.
enum class Attempt { Done, Again, Failed };
// Tries `attempt` until it is done or fails, or until the few seconds anyone
// waits for another window run out (it then gives Again).
Attempt retry_within_turn_wait(const std::function<Attempt()>& attempt);

// Tests shorten the wait; the program keeps the default.
inline constexpr std::chrono::milliseconds kFolderTurnWait{5000};
void set_folder_turn_wait(std::chrono::milliseconds wait);

} // namespace vr::storage
