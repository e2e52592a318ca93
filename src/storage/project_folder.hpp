// The folder a project file stands in, held open while a save or an import
// writes into it or an open reads from it, and the folders of the project's
// own assets folder reached through real folders only. A project writes its
// project file and, beneath its own "{stem}.assets", nothing else: a folder
// on the way that is a link is followed only while it leads to a folder
// inside that assets folder, so that nothing a project holds (an archive's
// or a shared folder's links included) makes it write anywhere else, another
// project's files included.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/outcome.hpp"
#include "storage/folder_turn.hpp"
#include "storage/unique_fd.hpp"

namespace vr::storage {

struct ProjectFolder {
    UniqueFd fd;
    bool readable = false;      // else opened for writing into only (it cannot be listed or flushed)
    std::filesystem::path path; // as the project file names it
    std::filesystem::path real; // the same without links
    std::string assets;         // the name of the project's assets folder in it
    std::string projectName;    // the project file's name in it
    std::optional<FolderTurn> turn;

    // The project file's path, its folder without links: what a save's
    // record names.
    std::filesystem::path real_project() const { return real / projectName; }
};

// Makes the folder of `projectFile` with its missing parents, as they are
// named (it is where the user chose to put the project), noting each folder
// made, outermost first.
Outcome<Unit> make_project_folder(const std::filesystem::path& projectFile, std::vector<std::filesystem::path>& made);

// Opens the folder of `projectFile` (links followed: it is where the user
// put the project). Without read access to the folder it is opened for
// writing into only.
Outcome<ProjectFolder> open_project_folder(const std::filesystem::path& projectFile);

// Takes the folder's turn (see folder_turn.hpp), waiting a few seconds at
// most: saves, opens and imports of the projects in one folder, in this
// program or any other window, take turns.
Outcome<Unit> take_folder_turn(ProjectFolder& root, TurnUse use);

// A folder of the project, opened through real folders only.
struct BeneathFolder {
    UniqueFd fd;
    bool readable = false;
    std::filesystem::path real;
};

// Opens `folder`: the project folder itself or a folder inside its assets
// folder (paths as the project file names them). A link on the way is
// followed when it leads to a folder inside the assets folder, and refused,
// naming it, when it does not. A missing folder gives nothing, or is created
// when `made` is given, which notes each folder made, outermost first,
// before it is made.
Outcome<std::optional<BeneathFolder>> open_folder_beneath(const ProjectFolder& root,
                                                          const std::filesystem::path& folder,
                                                          std::vector<std::filesystem::path>* made = nullptr);

} // namespace vr::storage
