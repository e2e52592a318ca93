// Command bodies of project storage and assets, as the dispatcher calls them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/outcome.hpp"
#include "app/records.hpp"

namespace vr::storage {

bool path_exists(const std::string& path); // never fails
Outcome<std::string> read_text_file(const std::string& path);
Outcome<std::vector<PickedAsset>> pick_asset_files(const std::string& projectPath);
Outcome<std::optional<std::string>> pick_export_output_path(const std::string& format);
Outcome<SavedAsset> store_imported_audio_asset(const StoreAudioAssetRequest& request);
Outcome<SavedAsset> store_cloud_geojson_asset(const StoreCloudGeoJsonAssetRequest& request);
Outcome<std::string> read_audio_asset_data_url(const ReadAudioAssetRequest& request);
Outcome<std::string> default_project_save_path(const std::string& name);
Outcome<SavedAsset> store_project_vector_asset(const StoreCloudGeoJsonAssetRequest& request);
Outcome<std::vector<ProjectListEntry>> list_project_files();
Outcome<std::optional<std::string>> pick_project_save_path(const std::string& name);
Outcome<SavedAsset> store_project_binary_asset(const StoreProjectBinaryAssetRequest& request);
Outcome<Unit> reveal_export_path(const std::string& path);
Outcome<ProjectFile> open_project_file(const std::string& path);
Outcome<std::optional<ProjectFile>> save_project_file_as(SaveProjectRequest request);
Outcome<ProjectFile> save_project_file(SaveProjectRequest request);

// The system's open dialog for one file, used by the dispatcher's two dialog
// commands: a chosen path, nothing chosen, or an error text.
struct FileFilter {
    std::string name;                  // "Vistaroam Project"
    std::vector<std::string> patterns; // "*.skyloom"
};
struct OpenDialogSpec {
    std::string title;
    std::vector<FileFilter> filters;
};
struct PickerOutcome {
    enum class Kind { Chosen, Nothing, Failed } kind = Kind::Nothing;
    std::string text; // the path when Chosen, the error text when Failed
};
PickerOutcome run_open_file_dialog(const OpenDialogSpec& spec);

} // namespace vr::storage
