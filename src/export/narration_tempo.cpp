// Fitting a narration file to its shot: FFmpeg changes the tempo (not the
// pitch), pads with silence and cuts at the target length; the result then
// takes the narration file's place.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "export/commands.hpp"
#include "export/encoding_args.hpp"
#include "export/narration_tempo.hpp"
#include "export/path_checks.hpp"
#include "storage/error_text.hpp"
#include "storage/file_names.hpp"

namespace fs = std::filesystem;

namespace vr::exporting {

namespace {
std::string fixed(double value, int decimals) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return buf;
}

bool lies_inside(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (p == path.end() || *p != *f) return false;
    }
    return true;
}
} // namespace

FfmpegCommand narration_tempo_command(const std::string& source, double ratio, double target,
                                      const std::string& temporary) {
    FfmpegCommand command = ffmpeg_command();
    command.add("-y").add("-i").add(file_arg(source)).add("-filter:a").add("atempo=" + fixed(ratio, 6) + ",apad");
    command.add("-t").add(three_decimals(non_negative(target)));
    command.add("-c:a").add("libmp3lame").add("-q:a").add("3").add(file_arg(temporary));
    return command;
}

Outcome<std::string> fit_narration_duration(const FitNarrationDurationRequest& request) {
    double actual = request.actualDuration, target = request.targetDuration;
    if (!std::isfinite(actual) || !std::isfinite(target) || !(actual > 0) || !(target > 0))
        return fail("Invalid narration duration");
    double ratio = actual / target;
    if (ratio < 0.8 || ratio > 1.2)
        return fail("Narration timing differs too much from the shot (" + fixed(ratio, 2) + "x)");

    auto assets = storage::project_assets_dir(request.projectPath);
    if (!assets) return fail(assets.error());
    std::error_code ec;
    fs::path assetsCanonical = fs::canonical(assets.value(), ec);
    if (ec) return fail(storage::error_to_string(ec));
    fs::path source = fs::canonical(request.sourcePath, ec);
    if (ec) return fail(storage::error_to_string(ec));
    if (!lies_inside(source, assetsCanonical)) return fail("Narration audio is outside the project asset directory");
    // A pipe or a device in the assets folder would hold FFmpeg forever.
    if (!is_regular_file(source.string())) return fail("Narration audio is not a regular file");
    if (!source.has_parent_path() || source.parent_path() == source) return fail("Narration path has no parent");

    auto stemText = storage::file_stem_text(source);
    std::string stem = stemText ? storage::sanitize_file_stem(*stemText) : "narration";
    auto temporary = storage::allocate_unique_file_name(source.parent_path(), stem + "-timing", "mp3");
    if (!temporary) return fail(temporary.error());

    auto command = narration_tempo_command(source.string(), ratio, target, temporary.value().string());
    std::string error;
    auto process = start_ffmpeg(command, error);
    if (!process) return fail("Failed to fit narration timing: " + error);
    process->close_stdin();
    auto ended = process->wait();
    if (!ended->success()) {
        fs::remove(temporary.value(), ec);
        return fail("Narration timing adjustment failed with status " + status_text(*ended));
    }
    // One rename replaces the file: at every moment either the old or the
    // new narration is in place.
    fs::rename(temporary.value(), source, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary.value(), ignored);
        return fail(storage::error_to_string(ec));
    }
    return storage::path_text(source);
}

} // namespace vr::exporting
