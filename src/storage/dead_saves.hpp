// What a save that died (a crash, a power cut, a kill) left of a project:
// its record, kept in the program's own state, is ended: the commit is
// finished when the project file is already the new one and put back when
// it is not, and the files it staged are removed. Only records this user's
// program wrote for this very project are read, only that project's own
// places are touched, and only files the record identifies are moved or
// removed. This runs in the folder's turn, when no save into that folder
// runs.
#pragma once

#include <filesystem>
#include <optional>

#include "app/outcome.hpp"
#include "storage/project_folder.hpp"
#include "storage/save_state.hpp"

namespace vr::storage {

// Ends every record of the project's dead saves. A record that cannot be
// ended wholly now (a folder that cannot be written) is kept for a later
// try, and the project is refused with a text that says so: neither version
// could be told whole.
Outcome<Unit> settle_dead_saves(const ProjectFolder& root, const SaveState& state);

// The refusal of a project whose interrupted save cannot be ended.
std::string interrupted_save_text(const std::filesystem::path& projectFile, int err);

// For an open: the project's folder opened in its turn, with dead saves
// settled first; nothing when the folder or the program's state cannot be
// opened (the open then reads as it can, and says what fails).
Outcome<std::optional<ProjectFolder>> settle_project_for_open(const std::filesystem::path& projectFile);

} // namespace vr::storage
