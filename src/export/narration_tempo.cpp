// Fitting a narration file to its shot: FFmpeg changes the tempo (not the
// pitch), pads with silence and cuts at the target length into a private
// folder of the program's; the result then takes the narration file's place
// as an import puts a file in place, through real folders of the project's
// assets folder only. FFmpeg reads a private copy of the narration taken
// from the file the walk opened, never the narration's path.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "export/commands.hpp"
#include "export/encoding_args.hpp"
#include "export/narration_tempo.hpp"
#include "storage/asset_import.hpp"
#include "storage/error_text.hpp"
#include "storage/file_io.hpp"
#include "storage/file_names.hpp"
#include "storage/temporary_folder.hpp"
#include "storage/unique_fd.hpp"

namespace fs = std::filesystem;

namespace vr::exporting {

namespace {
std::string fixed(double value, int decimals) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return buf;
}

constexpr const char* kOutsideAssets = "Narration audio is outside the project asset directory";
constexpr const char* kNotRegular = "Narration audio is not a regular file";

// Where `path` really leads, as a path inside `assets` named as the project
// file names it: for a path that names the place by another route (links
// in the project's own path, or a link to a file of the assets folder).
Outcome<fs::path> real_place_in_assets(const fs::path& path, const fs::path& assets) {
    std::error_code ec;
    const fs::path real = fs::canonical(path, ec);
    if (ec) return fail(storage::error_to_string(ec));
    const fs::path projectFolder = assets.parent_path().empty() ? fs::path(".") : assets.parent_path();
    const fs::path realFolder = fs::canonical(projectFolder, ec);
    if (ec) return fail(storage::error_to_string(ec));
    auto relative = storage::relative_inside(real, realFolder / assets.filename());
    if (!relative || relative->empty()) return fail(kOutsideAssets);
    return assets / *relative;
}

// The narration file: its folder, reached through real folders of the
// project's assets folder (as imports write), and its name there.
struct Narration {
    storage::ImportFolder folder;
    std::string name;
    fs::path real; // its path without links
    storage::UniqueFd file; // the file itself, as it was checked
};

// The file named `name` in the folder open as `folder`, opened without
// following a link (one put in its place since it was seen is refused) and
// without waiting on a pipe; refused unless it is a regular file.
Outcome<storage::UniqueFd> open_narration_file(int folder, const std::string& name) {
    storage::UniqueFd file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) return fail(storage::errno_to_string(errno));
    struct stat st;
    if (::fstat(file.get(), &st) != 0) return fail(storage::errno_to_string(errno));
    if (!S_ISREG(st.st_mode)) return fail(kNotRegular);
    return file;
}

Outcome<Narration> find_narration(const fs::path& project, const fs::path& assets, const fs::path& source) {
    fs::path wanted = storage::normalize_lexically(source);
    if (storage::relative_inside(wanted, assets).value_or("").empty()) {
        auto real = real_place_in_assets(source, assets);
        if (!real) return fail(real.error());
        wanted = real.value();
    }
    for (bool followed = false;; followed = true) {
        auto folder = storage::open_existing_import_folder(project, wanted.parent_path());
        if (!folder) return fail(folder.error());
        if (!folder.value()) return fail(storage::errno_to_string(ENOENT));
        std::string name = wanted.filename().native();
        const fs::path real = folder.value()->folder.real / name;
        struct stat st;
        if (::fstatat(folder.value()->folder.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return fail(storage::errno_to_string(errno));
        if (S_ISLNK(st.st_mode) && !followed) {
            // A link stands for the file it leads to, when that lies in the
            // assets folder; that file is then reached by its own folders.
            auto target = real_place_in_assets(real, assets);
            if (!target) return fail(target.error());
            wanted = target.value();
            continue;
        }
        // A pipe or a device in the assets folder would hold FFmpeg forever.
        if (!S_ISREG(st.st_mode)) return fail(kNotRegular);
        auto file = open_narration_file(folder.value()->folder.fd.get(), name);
        if (!file) return fail(file.error());
        return Narration{std::move(*folder.value()), std::move(name), real, std::move(file.value())};
    }
}

// The name's stem and extension, as an import names a file in place.
storage::ImportName fixed_name(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 == name.size()) return {name, "", false};
    return {name.substr(0, dot), name.substr(dot + 1), false};
}

// A copy of the open narration in the private folder, for FFmpeg to read in
// its stead; it keeps the narration's extension, which FFmpeg may go by.
Outcome<fs::path> private_copy(const Narration& narration, const fs::path& folder) {
    const fs::path copy = folder / ("source" + fs::path(narration.name).extension().string());
    storage::UniqueFd to(::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!to) return fail(storage::errno_to_string(errno));
    if (int err = storage::copy_whole(narration.file.get(), to.get(), false))
        return fail(storage::errno_to_string(err));
    return copy;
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
    auto narration = find_narration(request.projectPath, assets.value(), request.sourcePath);
    if (!narration) return fail(narration.error());

    // FFmpeg writes into a folder of this program's own; the result then
    // comes into the narration's folder as an import does.
    std::error_code ec;
    const fs::path temporary = fs::temp_directory_path(ec);
    if (ec) return fail(storage::error_to_string(ec));
    auto scratch = storage::TemporaryFolder::make(temporary, "vistaroam-narration-");
    if (!scratch) return fail(scratch.error());
    auto source = private_copy(narration.value(), scratch.value().path());
    if (!source) return fail(source.error());
    const fs::path output = scratch.value().path() / "narration.mp3";
    auto command = narration_tempo_command(source.value().string(), ratio, target, output.string());
    std::string error;
    auto process = start_ffmpeg(command, error);
    if (!process) return fail("Failed to fit narration timing: " + error);
    process->close_stdin();
    auto ended = process->wait();
    if (!ended->success()) return fail("Narration timing adjustment failed with status " + status_text(*ended));
    // Written whole under a hidden name, then put in the narration's place
    // with one rename in the folder's turn: at every moment either the old
    // or the new narration is in place, with the old one's permissions.
    auto placed = storage::import_copy(narration.value().folder, fixed_name(narration.value().name), output);
    if (!placed) return fail(placed.error());
    return storage::path_text(narration.value().real);
}

} // namespace vr::exporting
