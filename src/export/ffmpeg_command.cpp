/*
 * Finds the FFmpeg program, assembles its argument vector and starts it as a child process. The
 * program comes from the override environment variable, else an "ffmpeg" beside this executable,
 * else the bare name for the system to resolve. start_ffmpeg rejects any argument containing a NUL
 * before it spawns.
 */
#include "export/ffmpeg_command.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "storage/path_guard.hpp"

namespace fs = std::filesystem;

namespace vr::exporting {

std::vector<std::string> FfmpegCommand::argv() const {
    std::vector<std::string> out;
    out.reserve(args.size() + 1);
    out.push_back(program);
    out.insert(out.end(), args.begin(), args.end());
    return out;
}

std::string ffmpeg_program(const char* overrideValue, const std::string& programFolder) {
    // An override variable set to an empty value counts as unset.
    if (overrideValue && *overrideValue) return overrideValue;
    if (!programFolder.empty()) {
        fs::path beside = fs::path(programFolder) / "ffmpeg";
        std::error_code ec;
        if (fs::exists(beside, ec)) return beside.string();
    }
    return "ffmpeg";
}

FfmpegCommand ffmpeg_command() {
    std::error_code ec;
    // On failure to read the link, the folder stays empty and only the override or the bare name
    // apply.
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    std::string folder = !ec && self.has_parent_path() ? self.parent_path().string() : std::string();
    return FfmpegCommand{ffmpeg_program(std::getenv(kFfmpegOverrideVariable), folder), {}};
}

// The "file:" prefix makes FFmpeg treat the text as a local path even when it contains a colon or
// starts like a protocol name.
std::string file_arg(const std::string& path) { return "file:" + path; }

std::string status_text(const platform::ProcessExit& exit) {
    if (exit.signal != 0) return exit.describe(); // "terminated by signal 9 (SIGKILL)"
    // A negative code is shown as its unsigned hex: -1 gives "0xffffffff".
    if (exit.code < 0) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%x", unsigned(exit.code));
        return std::string("exit code: ") + hex;
    }
    return "exit code: " + std::to_string(exit.code);
}

std::shared_ptr<platform::Child> start_ffmpeg(const FfmpegCommand& command, std::string& error) {
    // Paths reach FFmpeg as arguments; the system would cut one at a NUL.
    for (const auto& arg : command.argv()) {
        if (auto fault = storage::nul_in_path(arg, "An FFmpeg argument")) {
            error = *fault;
            return nullptr;
        }
    }
    auto child = platform::Child::spawn(command.argv(), error);
    return std::shared_ptr<platform::Child>(std::move(child));
}

} // namespace vr::exporting
