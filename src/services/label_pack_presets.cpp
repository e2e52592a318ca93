// download_label_pack_preset: builds a preset's label pack once, from the
// gazetteer dump or the Wikidata queries, and answers with the pack's file.
// A pack that is already there is read without any request.
#include "services/label_pack_presets.hpp"

#include <filesystem>

#include "services/archive_member.hpp"
#include "services/commands.hpp"
#include "services/geonames_label_pack.hpp"
#include "services/label_pack_download.hpp"
#include "services/label_pack_staging.hpp"
#include "services/service_endpoints.hpp"
#include "services/wikidata_label_pack.hpp"
#include "storage/app_root.hpp"
#include "storage/file_io.hpp"
#include "storage/file_names.hpp"

namespace fs = std::filesystem;

namespace vr::services {

namespace {

// There are five rows. Only the allCountries row sets landmarks. The Wikidata row has null dump
// fields, and build_pack uses the null extractedFile to choose the Wikidata builder.
constexpr LabelPackPreset kPresets[] = {
    {"geonames-cities15000", "GeoNames", "/export/dump/cities15000.zip", "cities15000.zip", "cities15000.txt",
     "cities15000-zh.txt", false},
    {"geonames-cities5000", "GeoNames", "/export/dump/cities5000.zip", "cities5000.zip", "cities5000.txt",
     "cities5000-zh.txt", false},
    {"geonames-cities1000", "GeoNames", "/export/dump/cities1000.zip", "cities1000.zip", "cities1000.txt",
     "cities1000-zh.txt", false},
    {"geonames-landmarks", "GeoNames", "/export/dump/allCountries.zip", "allCountries.zip", "allCountries.txt",
     "landmarks-zh.txt", true},
    {"wikidata-china-landmarks", "Wikidata", nullptr, nullptr, nullptr,
     "wikidata-china-landmarks.txt", false},
};

// The dump, fetched and unpacked through the stage; the archive is kept
// beside it.
Outcome<Unit> fetch_geonames_dump(const LabelPackPreset& preset, const fs::path& folder, const LabelPackStage& stage) {
    const std::string dumps = service_endpoints().geonamesDumps;
    // The URL is the dump base joined with addressPath, for example base +
    // "/export/dump/cities15000.zip". The archive goes to the stage, not the finished folder.
    auto fetched = download_label_pack_file(dumps + preset.addressPath, dumps, stage.file(preset.archiveFile));
    if (!fetched) return fetched;
    // Extracts the member named extractedFile, such as "cities15000.txt", beside the archive in
    // the stage, up to 4 GiB.
    auto unpacked = extract_archive_member(stage.file(preset.archiveFile), preset.extractedFile,
                                           stage.file(preset.extractedFile), kLabelPackMemberLimit);
    if (!unpacked) return unpacked;
    // The archive is published before the extracted text. If the second rename fails, the folder
    // still lacks the text file, so the next build fetches the dump again.
    if (auto moved = stage.publish(preset.archiveFile, folder / preset.archiveFile); !moved) return moved;
    return stage.publish(preset.extractedFile, folder / preset.extractedFile);
}

Outcome<Unit> build_pack(const LabelPackPreset& preset, const fs::path& folder) {
    const fs::path output = folder / preset.outputFile;
    const bool wikidata = preset.extractedFile == nullptr;
    // Only the extracted text counts as a present dump. An archive left alone in the folder is
    // downloaded again.
    const bool needsDump = !wikidata && !label_pack_file_exists(folder / preset.extractedFile);
    // When nothing is missing, the pack is served without creating a stage.
    if (!needsDump && label_pack_file_exists(output)) return Unit{};

    auto stage = LabelPackStage::create(folder);
    if (!stage) return fail(stage.error());
    if (needsDump)
        if (auto dump = fetch_geonames_dump(preset, folder, stage.value()); !dump) return dump;
    // Checked again after the dump is fetched. When the output already existed and only the dump
    // was missing, the dump is restored and the output is left as it is.
    if (label_pack_file_exists(output)) return Unit{};

    // Each builder writes into the stage under the output name, so a half-built pack never takes
    // the output's place.
    auto built = wikidata ? build_wikidata_label_file(folder, stage.value().file(preset.outputFile))
                          : build_chinese_label_file(folder / preset.extractedFile,
                                                     stage.value().file(preset.outputFile), preset.landmarks);
    if (!built) return built;
    return stage.value().publish(preset.outputFile, output);
}

} // namespace

// Linear search over the static table. The returned pointer stays valid for the whole program, and
// nullptr means no row has that id.
const LabelPackPreset* find_label_pack_preset(const std::string& id) {
    for (const auto& preset : kPresets)
        if (id == preset.id) return &preset;
    return nullptr;
}

Outcome<TextAssetFile> download_label_pack_preset(const std::string& presetId) {
    const LabelPackPreset* preset = find_label_pack_preset(presetId);
    if (!preset) return fail("Unsupported label pack preset: " + presetId);
    auto root = storage::resolve_app_root();
    if (!root) return fail(root.error());
    // Each part is passed through sanitize_file_stem, giving root/label-packs/{source}/{id}.
    const fs::path folder =
        root.value() / "label-packs" / storage::sanitize_file_stem(preset->source) / storage::sanitize_file_stem(preset->id);
    // The folder must exist before the lock is taken, because the lock file lives inside it.
    if (auto made = storage::create_folders(folder); !made) return fail(made.error());
    {
        // The lock lasts only for this block. build_pack's stage is removed before the lock is
        // released, and the finished file is read after that.
        auto lock = LabelPackFolderLock::acquire(folder);
        if (!lock) return fail(lock.error());
        if (auto built = build_pack(*preset, folder); !built) return fail(built.error());
    }
    return read_label_pack_file((folder / preset->outputFile).native());
}

} // namespace vr::services
