// The program's own state for saves, private to the user who runs it: the
// folder where each save (and each import) keeps its record while it runs.
// Nothing in a project's folder (which may come from an archive or another
// user) stands for a record, so no file found there can make a save act.
// A record's own file is record_file.hpp's.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "app/outcome.hpp"
#include "storage/unique_fd.hpp"

namespace vr::storage {

// What keeps a record: a save, or an import (a file put into a project).
enum class RecordOf { Save, Import };

// "$XDG_STATE_HOME/vistaroam/saves", or "~/.local/state/vistaroam/saves":
// made when missing, readable and writable by its owner only, and refused
// when another user owns it. Found open to others, it is closed again, and
// the records it held are set aside unread: anyone may have written them.
struct SaveState {
    UniqueFd fd;
    std::filesystem::path path;
};
Outcome<SaveState> open_save_state(RecordOf kind = RecordOf::Save);

// The refusal of a save (or an import) whose record cannot be kept, and why.
std::string save_state_text(const std::filesystem::path& state, std::string_view reason, RecordOf kind = RecordOf::Save);

// Whether a file of the state (a record, a turn) is this user's alone: a
// regular file that the user owns and no one else may write.
bool is_own_state_file(int fd);

} // namespace vr::storage
