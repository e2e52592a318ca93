// Writing the interface's imported audio, binary files and vector texts into
// the project's assets folder, and reading stored audio back.
#include "storage/asset_store.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <utility>

#include "storage/answer_size.hpp"
#include "storage/ascii_case.hpp"
#include "storage/asset_import.hpp"
#include "storage/base64.hpp"
#include "storage/commands.hpp"
#include "storage/error_text.hpp"
#include "storage/file_io.hpp"
#include "storage/file_names.hpp"

namespace fs = std::filesystem;

namespace vr::storage {

namespace {

// An audio extension is accepted only when it is listed here, and the second column is its media
// type, so both lookups below stay in step.
const std::pair<const char*, const char*> kAudioTypes[] = {
    {"mp3", "audio/mpeg"}, {"wav", "audio/wav"}, {"aac", "audio/aac"},   {"m4a", "audio/mp4"},
    {"flac", "audio/flac"}, {"ogg", "audio/ogg"}, {"webm", "audio/webm"},
};

// The sanitised stem of a file name, or the fallback when it has none.
std::string name_stem(const std::string& fileName, const char* fallback) {
    auto stem = file_stem_text(fileName);
    // The fallback is used only when `file_stem_text` yields nothing, and it is not sanitised.
    return stem ? sanitize_file_stem(*stem) : fallback;
}

SavedAsset saved_asset(const fs::path& path, std::uint64_t bytes) { return {path_text(path), format_size_label(bytes)}; }

} // namespace

Outcome<std::string> audio_file_extension(const std::string& name) {
    auto ext = file_extension(name);
    // A name without an extension becomes "", which matches no entry, so it fails as unsupported.
    std::string lower = ascii_lower(ext.value_or(""));
    for (const auto& [known, mime] : kAudioTypes)
        if (lower == known) return lower;
    return fail("Unsupported audio file: " + name);
}

std::string audio_mime_type(const std::string& lowerExtension) {
    for (const auto& [known, mime] : kAudioTypes)
        if (lowerExtension == known) return mime;
    // An unlisted extension gets the generic binary type rather than failing.
    return "application/octet-stream";
}

Outcome<SavedAsset> store_imported_audio_asset(const StoreAudioAssetRequest& request) {
    auto assetsDir = project_assets_dir(request.projectPath);
    if (!assetsDir) return fail(assetsDir.error());
    auto folder = open_import_folder(request.projectPath, assetsDir.value() / "audio");
    if (!folder) return fail(folder.error());
    auto ext = audio_file_extension(request.fileName);
    if (!ext) return fail(ext.error());
    // A name with no readable stem is stored as "audio" plus the stamp.
    std::string stem = name_stem(request.fileName, "audio");
    auto stamp = unix_time_secs();
    if (!stamp) return fail(stamp.error());
    auto bytes = decode_data_url(request.dataUrl, "Invalid audio data URL");
    if (!bytes) return fail(bytes.error());
    // Two imports of one name in the same second must not replace each other:
    // the stamped name is taken as the stem of a free name.
    auto target = import_bytes(folder.value(), {stem + "-" + std::to_string(stamp.value()), ext.value()}, bytes.value());
    if (!target) return fail(target.error());
    // The size label counts the decoded bytes, not the data URL's length.
    return saved_asset(target.value(), bytes.value().size());
}

Outcome<SavedAsset> store_project_binary_asset(const StoreProjectBinaryAssetRequest& request) {
    auto ext = file_extension(request.fileName);
    // A missing extension and one that is not valid UTF-8 fail with the same text.
    if (!ext || !is_valid_utf8(*ext)) return fail("Asset file has no extension");
    std::string stem = name_stem(request.fileName, "asset");
    auto assetsDir = project_assets_dir(request.projectPath);
    if (!assetsDir) return fail(assetsDir.error());
    auto folder = open_import_folder(request.projectPath, assetsDir.value() / asset_kind_folder(request.kind));
    if (!folder) return fail(folder.error());
    auto bytes = decode_data_url(request.dataUrl, "Invalid asset data URL");
    if (!bytes) return fail(bytes.error());
    // Unlike a picked copy, the extension is lower-cased here, so "Map.PNG" is stored with "png".
    auto target = import_bytes(folder.value(), {stem, ascii_lower(*ext)}, bytes.value());
    if (!target) return fail(target.error());
    return saved_asset(target.value(), bytes.value().size());
}

// Only `fileName`, `projectPath` and `sourceText` are used: the text is written unchanged into
// "vectors" with a "geojson" extension, whatever the original extension was.
Outcome<SavedAsset> store_project_vector_asset(const StoreCloudGeoJsonAssetRequest& request) {
    std::string stem = name_stem(request.fileName, "vector");
    auto assetsDir = project_assets_dir(request.projectPath);
    if (!assetsDir) return fail(assetsDir.error());
    auto folder = open_import_folder(request.projectPath, assetsDir.value() / "vectors");
    if (!folder) return fail(folder.error());
    auto target = import_bytes(folder.value(), {stem, "geojson"}, request.sourceText);
    if (!target) return fail(target.error());
    // The label counts the text's bytes as stored.
    return saved_asset(target.value(), request.sourceText.size());
}

Outcome<SavedAsset> store_cloud_geojson_asset(const StoreCloudGeoJsonAssetRequest& request) {
    // The provider is sanitised like a stem, so it makes one folder level under "vectors".
    std::string provider = sanitize_file_stem(request.provider);
    std::string stem = name_stem(request.fileName, "cloud-asset");
    auto assetsDir = project_assets_dir(request.projectPath);
    if (!assetsDir) return fail(assetsDir.error());
    auto folder = open_import_folder(request.projectPath, assetsDir.value() / "vectors" / provider);
    if (!folder) return fail(folder.error());
    // The third field is set to false, unlike the other stores, which leave it out.
    auto target = import_bytes(folder.value(), {stem, "geojson", false}, request.sourceText);
    if (!target) return fail(target.error());
    return saved_asset(target.value(), request.sourceText.size());
}

Outcome<std::string> read_audio_asset_data_url(const ReadAudioAssetRequest& request) {
    fs::path path(request.path);
    // A path with no file name falls back to "audio", which has no extension and so fails as an
    // unsupported audio file.
    std::string name = file_name_text(path).value_or("audio");
    auto ext = audio_file_extension(name);
    if (!ext) return fail(ext.error());
    // Refused by its size before it is read: the data URL answers a third larger.
    struct stat st {};
    // A failing stat skips this check and leaves the error to `read_file_bytes`; unlike a pick,
    // the limit is the whole `kMaxAnswerBytes`, with no shared budget.
    if (::stat(path.c_str(), &st) == 0 && data_url_answer_size(std::uint64_t(st.st_size)) > kMaxAnswerBytes)
        return fail(answer_too_large_text(path.string()));
    auto bytes = read_file_bytes(path);
    if (!bytes) return fail(bytes.error());
    // The media type comes from the lower-cased extension, so it is always one of the listed audio
    // types.
    return make_data_url(audio_mime_type(ext.value()), bytes.value());
}

} // namespace vr::storage
