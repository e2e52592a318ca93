// Where the application keeps its files: the application root (from the
// current directory), the default projects folder and the exports folder.
// Nothing here creates a folder.
#pragma once

#include <filesystem>
#include <optional>

#include "app/outcome.hpp"

namespace vr::storage {

// The folder name that holds the native sources; a process started inside it
// takes the folder's parent as its root.
inline constexpr const char* kNativeSourceFolder = "src";

// The current directory, or its parent when the current directory is the
// native source folder. Fails with the system's text when the current
// directory cannot be read, or "Cannot resolve project root".
Outcome<std::filesystem::path> resolve_app_root();

// "$HOME/Documents/Vistaroam/Projects"; with HOME unset, "projects" in the
// application root. An empty HOME gives the relative path of the three parts.
Outcome<std::filesystem::path> default_projects_dir();

// "exports" in the application root.
Outcome<std::filesystem::path> exports_dir();

// Tests only: makes resolve_app_root answer `root` (nullopt restores the
// current-directory rule). Not thread-safe; set it before the code under test runs.
void set_app_root_override(std::optional<std::filesystem::path> root);

} // namespace vr::storage
