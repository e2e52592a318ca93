// Files picked for the asset library: text kinds read, shapefiles carried as
// data URLs, media copied into the project's assets folder.
#pragma once

#include <optional>
#include <string>

#include "app/outcome.hpp"
#include "app/records.hpp"

namespace vr::storage {

// Nothing for a file of no known kind (it is skipped), else its record.
Outcome<std::optional<PickedAsset>> picked_file_to_asset(const std::string& path, const std::string& projectPath);

} // namespace vr::storage
