// Opening an export: paths, frame count, extension and session id; for every
// format but the PNG sequence the streaming encoder is started at once.
#include <filesystem>
#include <system_error>

#include "export/commands.hpp"
#include "export/encoding_args.hpp"
#include "export/export_session.hpp"
#include "export/stream_encoder.hpp"
#include "storage/app_root.hpp"
#include "storage/error_text.hpp"
#include "storage/file_names.hpp"

namespace fs = std::filesystem;

namespace vr::exporting {

namespace {
// Strips ASCII white space from both ends; an all-blank chosen path becomes empty and falls back
// to the default name.
std::string trim_white(const std::string& text) {
    auto white = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::size_t b = 0, e = text.size();
    while (b < e && white(text[b])) ++b;
    while (e > b && white(text[e - 1])) --e;
    return text.substr(b, e - b);
}

// create_directories reports no error when the folder already exists; any other failure becomes
// the Outcome's error text.
Outcome<Unit> create_folder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail(storage::error_to_string(ec));
    return Unit{};
}
} // namespace

Outcome<FrameExportSession> begin_frame_export(const BeginFrameExportRequest& request) {
    const ExportJob& job = request.job;
    const ExportSettings& settings = job.settings;
    // Clears a cancel left by an earlier export, so this one is not stopped at its first frame.
    clear_cancel();

    auto exports = storage::exports_dir();
    if (!exports) return fail(exports.error());
    if (auto made = create_folder(exports.value()); !made) return fail(made.error());
    auto secs = storage::unix_time_secs();
    if (!secs) return fail(secs.error());
    // allocate_stamp only separates exports within this process; the loop below also steps past
    // folders already on disk.
    std::string stamp = allocate_stamp(secs.value());
    // A folder left by an earlier run in the same second gets a later stamp.
    std::error_code ec;
    while (fs::exists(exports.value() / ("vistaroam-" + stamp + "-frames"), ec)) stamp = allocate_stamp(secs.value());
    fs::path framesDir = exports.value() / ("vistaroam-" + stamp + "-frames");

    ExportFormat format = export_format(settings.format);
    std::string chosen = settings.outputPath ? trim_white(*settings.outputPath) : std::string();
    // The default name uses the same stamp as the frames folder, so the two belong together.
    fs::path outputPath = chosen.empty() ? default_export_file_name(exports.value(), stamp, format) : fs::path(chosen);
    // A bare file name has no parent to create, so nothing is made for it.
    if (auto parent = storage::parent_folder(outputPath); parent && !parent->empty()) {
        if (auto made = create_folder(*parent); !made) return fail(made.error());
    }

    std::string extension = frame_extension_for(format, settings.frameFormat);
    // Example: 30 fps and 2.5 s give 75 frames; anything under 1 s counts as 1 s.
    std::uint32_t frames = total_frames(settings.fps, job.duration);
    // Stamp "1000-2" with 75 frames gives session id "1000-2-75".
    std::string sessionId = stamp + "-" + std::to_string(frames);
    bool streaming = format != ExportFormat::PngSequence;

    if (streaming) {
        // Any earlier stream is stopped first, since there is one session slot.
        abort_pipe_export();
        auto started = start_pipe_export(job, outputPath.string(), extension, sessionId);
        if (!started) return fail(started.error());
    } else {
        // Only a PNG sequence writes frames into the folder, so only it creates the folder.
        if (auto made = create_folder(framesDir); !made) return fail(made.error());
    }
    // The paths are issued only after the encoder started or the folder was made; an early failure
    // leaves the previous pair issued. Discard later removes only these exact paths.
    issue_paths({framesDir, outputPath});

    return FrameExportSession{storage::path_text(framesDir), storage::path_text(outputPath), frames,
                              extension, streaming, sessionId};
}

} // namespace vr::exporting
