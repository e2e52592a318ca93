/*
 * Turns the files chosen in one multi-file dialog into asset records. Each path's extension picks
 * a kind, and files of no known kind are left out. Vector texts are read into the record,
 * shapefiles are carried as data URLs, and images, audio and models are copied into a kind folder
 * under the project's assets folder. `pick_asset_files` passes a single `AnswerBudget` through
 * every `picked_file_to_asset` call, so text and data URL sizes add up over the whole pick. The
 * first failing file fails the pick, and nothing picked before it is returned.
 */
#include "storage/asset_pick.hpp"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

#include "storage/ascii_case.hpp"
#include "storage/asset_import.hpp"
#include "storage/base64.hpp"
#include "storage/commands.hpp"
#include "storage/error_text.hpp"
#include "storage/file_dialogs.hpp"
#include "storage/file_io.hpp"
#include "storage/file_names.hpp"

namespace fs = std::filesystem;

namespace vr::storage {

namespace {

// The kind of a lower-cased extension, empty for none.
std::string kind_of(const std::string& ext) {
    // A ".json" file is treated as GeoJSON, so it is read as text like ".geojson".
    if (ext == "geojson" || ext == "json") return "geojson";
    // These kinds keep the extension itself as their name, and `picked_file_to_asset` branches on
    // them.
    if (ext == "kml" || ext == "gpx" || ext == "shp") return ext;
    for (const char* audio : {"mp3", "wav", "aac", "m4a", "ogg", "flac", "webm"})
        if (ext == audio) return "audio";
    for (const char* image : {"png", "jpg", "jpeg", "gif", "svg", "webp"})
        if (ext == image) return "image";
    if (ext == "glb" || ext == "gltf") return "model";
    // An empty kind makes the caller skip the file rather than fail.
    return {};
}

} // namespace

Outcome<std::optional<PickedAsset>> picked_file_to_asset(const std::string& path, const std::string& projectPath,
                                                         AnswerBudget& budget) {
    auto ext = file_extension(path);
    // A missing or empty extension skips the file instead of failing the pick.
    if (!ext || ext->empty()) return std::optional<PickedAsset>();
    // Lower-casing lets "PNG" and "png" match, while the extension's own case is kept for the
    // copied name below.
    std::string kind = kind_of(ascii_lower(*ext));
    if (kind.empty()) return std::optional<PickedAsset>();
    struct stat st;
    // The kind is checked first, so skipped files never touch the disk, while a failing stat fails
    // the whole pick with the errno text.
    if (::stat(path.c_str(), &st) != 0) return fail(errno_to_string(errno));

    PickedAsset asset;
    // Falls back to a lossy UTF-8 form of the native name when `file_name_text` yields nothing.
    asset.fileName = file_name_text(path).value_or(utf8_lossy(fs::path(path).filename().native()));
    // Stays the picked path for text kinds and shapefiles; copied media replace it with the copy's
    // path below.
    asset.path = path_text(path);
    asset.kind = kind;
    asset.sizeLabel = format_size_label(std::uint64_t(st.st_size));
    if (kind == "shp") {
        // Refused by its size before it is read.
        if (!budget.take(data_url_answer_size(std::uint64_t(st.st_size)))) return fail(answer_too_large_text(path));
        auto bytes = read_file_bytes(path);
        if (!bytes) return fail(bytes.error());
        asset.sourceDataUrl = make_data_url("application/octet-stream", bytes.value());
    } else if (kind == "geojson" || kind == "kml" || kind == "gpx") {
        auto text = read_utf8_file(path);
        if (!text) return fail(text.error());
        // Here the budget is taken only after reading, since the charge depends on the text's JSON
        // string form and not on the file size.
        if (!budget.take(json_string_answer_size(text.value()))) return fail(answer_too_large_text(path));
        asset.sourceText = std::move(text.value());
    } else {
        auto assetsDir = project_assets_dir(projectPath);
        if (!assetsDir) return fail(assetsDir.error());
        auto folder = open_import_folder(projectPath, assetsDir.value() / asset_kind_folder(kind));
        if (!folder) return fail(folder.error());
        auto stem = file_stem_text(path);
        // A stem that cannot be read as text becomes empty before sanitising, and the extension
        // keeps its picked case.
        auto target = import_copy(folder.value(), {sanitize_file_stem(stem.value_or("")), *ext}, path);
        if (!target) return fail(target.error());
        asset.path = path_text(target.value());
    }
    return std::optional<PickedAsset>(std::move(asset));
}

Outcome<std::vector<PickedAsset>> pick_asset_files(const std::string& projectPath) {
    auto paths = run_multi_file_dialog(asset_import_dialog());
    if (!paths) return fail(paths.error());
    std::vector<PickedAsset> picked;
    // One budget per dialog, shared by all its files.
    AnswerBudget budget;
    for (const auto& path : paths.value()) {
        auto asset = picked_file_to_asset(path, projectPath, budget);
        if (!asset) return fail(asset.error());
        // An empty optional is a skipped file of unknown kind.
        if (asset.value()) picked.push_back(std::move(*asset.value()));
    }
    return picked;
}

} // namespace vr::storage
