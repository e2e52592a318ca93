// Files picked for the asset library: text kinds read, shapefiles carried as
// data URLs, media copied into the project's assets folder.
#pragma once

#include <optional>
#include <string>

#include "app/outcome.hpp"
#include "app/records.hpp"
#include "storage/answer_size.hpp"

namespace vr::storage {

// Nothing for a file of no known kind (it is skipped), else its record.
// Texts and data URLs count against `budget`, shared by the files of one pick.
Outcome<std::optional<PickedAsset>> picked_file_to_asset(const std::string& path, const std::string& projectPath,
                                                         AnswerBudget& budget);

} // namespace vr::storage
