// Opening project files: the stored document becomes the interface's shape
// again (thumbnail as a data URL, absolute asset paths, vector texts filled in).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/outcome.hpp"
#include "app/records.hpp"

namespace vr::storage {

// Makes asset paths absolute, fills in the texts of "geojson", "shp", "kml" and
// "gpx" assets whose file exists, drops `sourceDataUrl` of assets with a path,
// and restores `thumbnailDataUrl`. The document answers as `documentBytes`
// (its text's size when it was read from a file); with what is filled in, the
// answer stays within `kMaxAnswerBytes`: an asset text past it fails the whole
// operation with a text that names the asset, a thumbnail past it is left out.
Outcome<Json> inline_project_assets(Json document, const std::filesystem::path& projectFile,
                                    std::uint64_t documentBytes = 0);

// The document's own `thumbnailDataUrl` text, else its `thumbnailPath` file as
// a data URL; nothing when there is neither or the file cannot be read.
std::optional<std::string> project_thumbnail_data_url(const Json& document, const std::filesystem::path& projectFile);

ProjectFile project_file_result(const std::filesystem::path& projectFile, std::string name, Json document);

} // namespace vr::storage
