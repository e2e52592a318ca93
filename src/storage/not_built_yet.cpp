// Bodies not built yet: each rejects the call with a text naming its command.
// Replace a function here by moving it to its real module.
#include "storage/commands.hpp"

namespace vr::storage {
// Unlike its neighbours this body does not fail: it answers false, so every path reads as absent.
bool path_exists(const std::string& /*path*/) { return false; }
// Each failure text follows one pattern, "Command {name} is not available yet", so a caller can
// tell which command was reached.
Outcome<std::string> read_text_file(const std::string& /*path*/) { return fail("Command read_text_file is not available yet"); }
Outcome<std::vector<PickedAsset>> pick_asset_files(const std::string& /*projectPath*/) { return fail("Command pick_asset_files is not available yet"); }
// The optional result can say that nothing was chosen. This body never gives that answer, only the
// failure.
Outcome<std::optional<std::string>> pick_export_output_path(const std::string& /*format*/) { return fail("Command pick_export_output_path is not available yet"); }
Outcome<SavedAsset> store_imported_audio_asset(const StoreAudioAssetRequest& /*request*/) { return fail("Command store_imported_audio_asset is not available yet"); }
Outcome<SavedAsset> store_cloud_geojson_asset(const StoreCloudGeoJsonAssetRequest& /*request*/) { return fail("Command store_cloud_geojson_asset is not available yet"); }
Outcome<std::string> read_audio_asset_data_url(const ReadAudioAssetRequest& /*request*/) { return fail("Command read_audio_asset_data_url is not available yet"); }
Outcome<std::string> default_project_save_path(const std::string& /*name*/) { return fail("Command default_project_save_path is not available yet"); }
Outcome<SavedAsset> store_project_vector_asset(const StoreCloudGeoJsonAssetRequest& /*request*/) { return fail("Command store_project_vector_asset is not available yet"); }
// Gives the failure, not an empty list, so a caller cannot take it for a folder with no projects.
Outcome<std::vector<ProjectListEntry>> list_project_files() { return fail("Command list_project_files is not available yet"); }
Outcome<std::optional<std::string>> pick_project_save_path(const std::string& /*name*/) { return fail("Command pick_project_save_path is not available yet"); }
Outcome<SavedAsset> store_project_binary_asset(const StoreProjectBinaryAssetRequest& /*request*/) { return fail("Command store_project_binary_asset is not available yet"); }
Outcome<Unit> reveal_export_path(const std::string& /*path*/) { return fail("Command reveal_export_path is not available yet"); }
Outcome<ProjectFile> open_project_file(const std::string& /*path*/) { return fail("Command open_project_file is not available yet"); }
Outcome<std::optional<ProjectFile>> save_project_file_as(const SaveProjectRequest& /*request*/) { return fail("Command save_project_file_as is not available yet"); }
Outcome<ProjectFile> save_project_file(const SaveProjectRequest& /*request*/) { return fail("Command save_project_file is not available yet"); }
// Gives its failure as a PickerOutcome of kind Failed with the text, not as an Outcome like the
// bodies above.
PickerOutcome run_open_file_dialog(const OpenDialogSpec& /*spec*/) { return {PickerOutcome::Kind::Failed, "File dialogs are not available yet"}; }

} // namespace vr::storage
