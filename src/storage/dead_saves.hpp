// What a save that died (a crash, a power cut, a kill) left beside a project:
// its commit record is ended, finished when the project file is already the
// new one and put back when it is not, and its staged files are removed.
// This runs only under the project folder's lock, when no save into that
// folder runs, so that a running save's files are never touched.
#pragma once

#include <filesystem>
#include <optional>

#include "storage/project_folder.hpp"

namespace vr::storage {

// Ends every commit record in the project folder and removes the staged
// files left in it and in the project's assets folder. Failures are passed
// over: what cannot be done now is done on a later try.
void settle_dead_saves(const ProjectFolder& root, const std::filesystem::path& projectFile);

// For an open: the project's folder opened and locked for the read, with
// dead saves settled first; nothing when the folder cannot be opened (the
// open then reads as it can, and says what fails).
std::optional<ProjectFolder> settle_project_for_open(const std::filesystem::path& projectFile);

} // namespace vr::storage
