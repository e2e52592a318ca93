// GeoNames label packs: a gazetteer dump rewritten with the Chinese names
// that the GeoNames alternate-names dump knows, every row for the city packs,
// at most 90,000 landmark rows for the landmark pack.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "app/outcome.hpp"

namespace vr::services {

inline constexpr std::size_t kMaxLandmarkRows = 90000;

// Writes the pack for the extracted dump to `output`. The alternate names
// are taken from "alternateNames/alternateNames.txt" beside the dump's
// folder, downloaded and unpacked there first when missing.
Outcome<Unit> build_chinese_label_file(const std::filesystem::path& extracted, const std::filesystem::path& output,
                                       bool landmarks);

// Whether a dump row (its tab-separated fields) belongs in the landmark pack.
bool is_landmark_row(const std::vector<std::string_view>& fields);

} // namespace vr::services
