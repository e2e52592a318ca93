// The folder a project file stands in, held open while a save writes into it
// or an open reads from it, and the folders beneath it reached through real
// folders only: a folder on the way that is a link is followed only while it
// leads to a folder inside the project folder, so that nothing a project
// names (an archive's or a shared folder's links included) makes a save
// write anywhere else.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/outcome.hpp"
#include "storage/unique_fd.hpp"

namespace vr::storage {

struct ProjectFolder {
    UniqueFd fd;
    std::filesystem::path path; // as the project file names it
    std::filesystem::path real; // the same without links
    bool locked = false;
};

// Opens the folder (links followed: it is where the user put the project)
// and takes its lock, waiting for it: saves and opens of the projects in one
// folder, in this program or another, take turns. Without read access to the
// folder it is opened for writing into only and not locked.
Outcome<ProjectFolder> open_project_folder(const std::filesystem::path& folder);

// A folder beneath the project folder, opened through real folders only.
struct BeneathFolder {
    UniqueFd fd;
    std::filesystem::path real;
};

// Opens `folder` (a path inside `root.path`) beneath the project folder.
// A link on the way is followed when it leads to a folder inside the
// project folder, and refused, naming it, when it does not. A missing folder
// gives nothing, or is created when `made` is given, which notes each
// folder made, outermost first, before it is made.
Outcome<std::optional<BeneathFolder>> open_folder_beneath(const ProjectFolder& root,
                                                          const std::filesystem::path& folder,
                                                          std::vector<std::filesystem::path>* made = nullptr);

} // namespace vr::storage
