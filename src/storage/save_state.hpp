// The program's own state for saves, private to the user who runs it: the
// folder where each save keeps its record while it runs, and the turns that
// saves, opens and imports of the projects in one folder take. Nothing in a
// project's folder (which may come from an archive or another user) stands
// for either, so no file found there can make a save act or wait.
#pragma once

#include <chrono>
#include <filesystem>

#include "app/outcome.hpp"
#include "storage/unique_fd.hpp"

namespace vr::storage {

// "$XDG_STATE_HOME/vistaroam/saves", or "~/.local/state/vistaroam/saves":
// made when missing, readable and writable by its owner only, and refused
// when another user owns it or others may write into it.
struct SaveState {
    UniqueFd fd;
    std::filesystem::path path;
};
Outcome<SaveState> open_save_state();

// Sixteen hexadecimal digits that stand for a path in the names of the
// state's files (FNV-1a): its turn's lock, its saves' records.
std::string path_key(const std::filesystem::path& path);

// A turn on a project folder (keyed by its path without links), held while
// this stands. Only the user's own programs take turns here.
struct FolderTurn {
    UniqueFd fd;
};

// Waits for the folder's turn, a few seconds at most; then fails with a
// text that says another window is saving a project in `shown`.
Outcome<FolderTurn> wait_for_folder_turn(const SaveState& state, const std::filesystem::path& realFolder,
                                         const std::filesystem::path& shown);
std::string folder_busy_text(const std::filesystem::path& folder);

// Tests shorten the wait; the program keeps the default.
inline constexpr std::chrono::milliseconds kFolderTurnWait{5000};
void set_folder_turn_wait(std::chrono::milliseconds wait);

} // namespace vr::storage
