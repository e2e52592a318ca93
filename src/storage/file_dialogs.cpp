/*
 * Builds and runs the platform's file pickers for opening, importing, saving projects and choosing
 * export outputs, and turns how the picker process ended into a PickerOutcome. run_dialog reads
 * the exit status, error output and standard output into Chosen, Nothing or Failed. The single and
 * multiple wrappers then trim the answer, and the single one adds a default extension when saving.
 * The project and export pickers set a default folder or name and an extension before running
 * through the same path.
 */
#include "storage/file_dialogs.hpp"

#include <filesystem>
#include <system_error>

#include "storage/app_root.hpp"
#include "storage/error_text.hpp"
#include "storage/file_names.hpp"
#include "storage/path_guard.hpp"

namespace fs = std::filesystem;

namespace vr::storage {

namespace {

const platform::DialogFilter kAllFiles{"All Files (*.*)", {"*"}};
const platform::DialogFilter kProjectFilter{"Vistaroam Project (*.skyloom)", {"*.skyloom"}};

// "*.a;*.b" as a pattern list.
std::vector<std::string> patterns(std::string_view list) {
    std::vector<std::string> out;
    while (!list.empty()) {
        auto semi = list.find(';');
        out.emplace_back(list.substr(0, semi));
        list = semi == std::string_view::npos ? std::string_view() : list.substr(semi + 1);
    }
    return out;
}

platform::DialogFilter filter(const std::string& label, std::string_view list) {
    // "Audio" with kAudio shows as "Audio (*.mp3;…;*.webm)", so the label lists the same patterns
    // that filter.
    return {label + " (" + std::string(list) + ")", patterns(list)};
}

constexpr std::string_view kSpatial = "*.shp;*.geojson;*.json;*.kml;*.gpx";
constexpr std::string_view kAudio = "*.mp3;*.wav;*.aac;*.m4a;*.flac;*.ogg;*.webm";
constexpr std::string_view kImagesModels = "*.png;*.jpg;*.jpeg;*.webp;*.gif;*.svg;*.glb;*.gltf";

const char* kNoDisplay = "cannot open display";

// The cause of a failed dialog: the end of its error output, else how it ended.
std::string failure_text(const platform::FileDialogSpec& spec, const platform::CapturedRun& run) {
    std::string err = utf8_lossy(run.err);
    std::string_view cause = trim_unicode_space(err);
    constexpr std::size_t kTail = 600;
    // Only the last 600 bytes are kept, where a picker's final error usually stands, so a long log
    // does not flood the message.
    if (cause.size() > kTail) cause = trim_unicode_space(cause.substr(cause.size() - kTail));
    std::string text = spec.title + " dialog failed: ";
    // When there is no error output, the way the process ended stands in its place.
    text += cause.empty() ? run.exit.describe() : std::string(cause);
    return text;
}

// Runs the dialog; gives the decoded standard output, nothing when the user
// cancelled (or the program closed the dialog as the window closed), or a
// failure.
struct RawAnswer {
    PickerOutcome::Kind kind;
    std::string text; // output when Chosen, error when Failed
};
RawAnswer run_dialog(const platform::FileDialogSpec& spec) {
    auto result = platform::run_file_dialog(spec);
    // With no run result at all, there is nothing chosen and nothing to report.
    if (!result) return {PickerOutcome::Kind::Nothing, {}};
    if (!result->started) return {PickerOutcome::Kind::Failed, "Failed to open system picker: " + result->startError};
    const auto& run = result->run;
    // Exit 1 with no output reads as a cancel. It does not when the error output says the display
    // cannot be opened, since that also exits 1 and must show as a failure.
    bool cancelled = run.exit.exited && run.exit.code == 1 && run.out.empty() &&
                     run.err.find(kNoDisplay) == std::string::npos;
    if (cancelled) return {PickerOutcome::Kind::Nothing, {}};
    if (!run.exit.success()) return {PickerOutcome::Kind::Failed, failure_text(spec, run)};
    // The answer becomes a path (several, one a line, for a multiple choice).
    if (auto fault = nul_in_path(run.out, spec.title + " dialog failed: the answer"))
        return {PickerOutcome::Kind::Failed, *fault};
    return {PickerOutcome::Kind::Chosen, utf8_lossy(run.out)};
}

} // namespace

platform::FileDialogSpec asset_import_dialog() {
    std::string media = std::string(kAudio) + ";" + std::string(kImagesModels);
    std::string supported = std::string(kSpatial) + ";" + media;
    return {platform::DialogMode::OpenMany,
            "Import Vistaroam Assets",
            {filter("Supported assets", supported), filter("Spatial data", kSpatial), filter("Media", media),
             filter("Audio", kAudio), kAllFiles},
            {}};
}

PickerOutcome run_single_file_dialog(const platform::FileDialogSpec& spec, const std::string& defaultExtension) {
    auto answer = run_dialog(spec);
    // A cancel or a failure passes through unchanged, with its text.
    if (answer.kind != PickerOutcome::Kind::Chosen) return {answer.kind, answer.text};
    std::string path(trim_unicode_space(answer.text));
    // An answer that is only white space is treated as no choice.
    if (path.empty()) return {PickerOutcome::Kind::Nothing, {}};
    // In Save mode, "/home/u/tour" becomes "/home/u/tour.skyloom". "tour." already has an empty
    // extension and is left as it is.
    if (spec.mode == platform::DialogMode::Save && !defaultExtension.empty() && !file_extension(path))
        path += "." + defaultExtension;
    return {PickerOutcome::Kind::Chosen, path};
}

Outcome<std::vector<std::string>> run_multi_file_dialog(const platform::FileDialogSpec& spec) {
    auto answer = run_dialog(spec);
    // A cancel gives empty text, so it yields an empty list rather than a failure.
    if (answer.kind == PickerOutcome::Kind::Failed) return fail(answer.text);
    std::vector<std::string> paths;
    std::string_view rest = answer.text;
    while (!rest.empty()) {
        auto nl = rest.find('\n');
        auto line = trim_unicode_space(rest.substr(0, nl));
        // Blank lines, such as the final newline, add no path.
        if (!line.empty()) paths.emplace_back(line);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    }
    return paths;
}

PickerOutcome run_open_file_dialog(const OpenDialogSpec& spec) {
    platform::FileDialogSpec dialog{platform::DialogMode::Open, spec.title, {}, {}};
    for (const auto& f : spec.filters) dialog.filters.push_back({f.name, f.patterns});
    return run_single_file_dialog(dialog);
}

PickerOutcome show_save_project_dialog(const std::string& name) {
    auto folder = default_projects_dir();
    if (!folder) return {PickerOutcome::Kind::Failed, folder.error()};
    std::error_code ec;
    // The default folder is created first so the picker can start in it. Failing to create it ends
    // the dialog as Failed.
    fs::create_directories(folder.value(), ec);
    if (ec) return {PickerOutcome::Kind::Failed, error_to_string(ec)};
    // The proposed path is the default folder, then the sanitized project name and the project
    // extension.
    std::string proposed = path_text(folder.value() / (sanitize_file_stem(name) + "." + kProjectExtension));
    platform::FileDialogSpec spec{platform::DialogMode::Save, "Save Vistaroam Project As",
                                  {kProjectFilter, kAllFiles}, proposed};
    return run_single_file_dialog(spec, kProjectExtension);
}

ExportDialogChoice export_dialog_choice(const std::string& format, std::uint64_t stamp) {
    std::string base = "vistaroam-" + std::to_string(stamp);
    if (format == "png-sequence")
        return {base + "-png-sequence.png", filter("PNG Sequence Folder Marker", "*.png"), "png"};
    if (format == "prores-422") return {base + ".mov", filter("QuickTime Movie", "*.mov"), "mov"};
    if (format == "webm-vp9") return {base + ".webm", filter("WebM Video", "*.webm"), "webm"};
    // Any other format falls back to MP4. With stamp 42, that gives "vistaroam-42.mp4".
    return {base + ".mp4", filter("MP4 Video", "*.mp4"), "mp4"};
}

Outcome<std::optional<std::string>> pick_project_save_path(const std::string& name) {
    auto picked = show_save_project_dialog(name);
    if (picked.kind == PickerOutcome::Kind::Failed) return fail(picked.text);
    if (picked.kind == PickerOutcome::Kind::Nothing) return std::optional<std::string>();
    // The chosen path goes through ensure_project_extension, even though the picker may already
    // have added an extension.
    return std::optional<std::string>(path_text(ensure_project_extension(picked.text)));
}

Outcome<std::optional<std::string>> pick_export_output_path(const std::string& format) {
    auto stamp = unix_time_secs();
    // When the clock cannot be read, the stamp is 0, giving names like "vistaroam-0.mp4".
    auto choice = export_dialog_choice(format, stamp ? stamp.value() : 0);
    platform::FileDialogSpec spec{platform::DialogMode::Save, "Choose Export Output", {choice.filter, kAllFiles},
                                  choice.defaultName};
    auto picked = run_single_file_dialog(spec, choice.extension);
    if (picked.kind == PickerOutcome::Kind::Failed) return fail(picked.text);
    if (picked.kind == PickerOutcome::Kind::Nothing) return std::optional<std::string>();
    return std::optional<std::string>(picked.text);
}

} // namespace vr::storage
