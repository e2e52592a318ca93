// Saving project files: everything the document carries inline goes into the
// assets folder beside the project file, the document keeps relative paths to
// it, and the file is written as sorted, two-space indented JSON.
#pragma once

#include <filesystem>
#include <string>

#include "app/outcome.hpp"
#include "app/records.hpp"

namespace vr::storage {

// Writes the thumbnail and every asset's text, data or outside file into the
// assets folder and gives the document to store. Files written before a
// failure stay; the project file itself is not touched here.
Outcome<Json> externalize_project_assets(Json document, const std::filesystem::path& projectFile);

// The project file's text: two-space indentation, sorted keys, UTF-8 kept,
// no final line break.
std::string project_file_text(const Json& document);

} // namespace vr::storage
