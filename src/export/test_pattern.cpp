// The test-pattern export: FFmpeg's own test source, encoded in one blocking
// run with the settings of the job's format.
#include <cmath>
#include <filesystem>
#include <system_error>

#include "export/audio_mix_graph.hpp"
#include "export/commands.hpp"
#include "export/test_pattern.hpp"
#include "export/encoding_args.hpp"
#include "export/export_session.hpp"
#include "storage/app_root.hpp"
#include "storage/error_text.hpp"
#include "storage/file_names.hpp"

namespace fs = std::filesystem;

namespace vr::exporting {

Outcome<FfmpegCommand> test_pattern_command(const ExportJob& job, const std::string& output) {
    auto size = parse_resolution(job.settings.resolution);
    if (!size) return fail(size.error());
    ExportFormat format = export_format(job.settings.format);
    // A NaN duration becomes one second and shorter ones are raised to one: 0.4 gives 1, 3.25
    // stays 3.25.
    double seconds = std::isnan(job.duration) ? 1.0 : std::max(job.duration, 1.0);
    std::string source = "testsrc2=size=" + std::to_string(size.value().width) + "x" +
                         std::to_string(size.value().height) + ":rate=" + std::to_string(job.settings.fps) +
                         ":duration=" + shortest_number(seconds);
    FfmpegCommand command = ffmpeg_command();
    command.add("-y").add("-f").add("lavfi").add("-i").add(source);
    if (format == ExportFormat::PngSequence) {
        // A PNG sequence is limited by frame count instead: 30 fps over 2.5 s gives 75 frames.
        command.add("-frames:v").add(std::to_string(round_to_u64(double(job.settings.fps) * seconds)));
    } else {
        // A scale filter is added only when the format's encoded size differs from the requested
        // one.
        Resolution even = encoded_size(format, size.value());
        if (even.width != size.value().width || even.height != size.value().height)
            command.add("-vf").add(scale_filter(even));
        codec_args(command, format, false);
        ffmpeg_threads_arg(command);
    }
    command.add("-metadata").add(metadata_comment(job.keyframes.size()));
    command.add(file_arg(output));
    return command;
}

Outcome<ExportResult> enqueue_export(const ExportJob& job) {
    auto size = parse_resolution(job.settings.resolution);
    if (!size) return fail(size.error());
    auto exports = storage::exports_dir();
    if (!exports) return fail(exports.error());
    std::error_code ec;
    fs::create_directories(exports.value(), ec);
    if (ec) return fail(storage::error_to_string(ec));
    auto secs = storage::unix_time_secs();
    if (!secs) return fail(secs.error());
    // The stamp names both the sequence folder and the default output file.
    std::string stamp = allocate_stamp(secs.value());

    ExportFormat format = export_format(job.settings.format);
    fs::path result;
    fs::path output;
    // For a PNG sequence, the reported result is the folder; FFmpeg writes numbered frames into
    // it.
    if (format == ExportFormat::PngSequence) {
        result = exports.value() / ("vistaroam-" + stamp + "-frames");
        fs::create_directories(result, ec);
        if (ec) return fail(storage::error_to_string(ec));
        output = result / "frame_%06d.png";
    } else {
        result = output = default_export_file_name(exports.value(), stamp, format);
    }

    auto command = test_pattern_command(job, output.string());
    if (!command) return fail(command.error());
    std::string error;
    auto process = start_ffmpeg(command.value(), error);
    if (!process) return fail(ffmpeg_start_failure_text(error));
    process->close_stdin();
    // The run blocks until FFmpeg exits; there is no polling here, so no cancel check.
    auto ended = process->wait();
    // On failure, the error is the tail of FFmpeg's stderr, decoded as UTF-8 with bad bytes
    // replaced.
    if (!ended->success()) return fail(storage::utf8_lossy(process->stderr_tail()));
    std::string path = storage::path_text(result);
    return ExportResult{path, "Exported " + path};
}

} // namespace vr::exporting
