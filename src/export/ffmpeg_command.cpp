#include "export/ffmpeg_command.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace vr::exporting {

std::vector<std::string> FfmpegCommand::argv() const {
    std::vector<std::string> out;
    out.reserve(args.size() + 1);
    out.push_back(program);
    out.insert(out.end(), args.begin(), args.end());
    return out;
}

FfmpegCommand ffmpeg_command() {
    if (const char* chosen = std::getenv(kFfmpegOverrideVariable); chosen && *chosen) {
        return FfmpegCommand{chosen, {}};
    }
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && self.has_parent_path()) {
        fs::path beside = self.parent_path() / "ffmpeg";
        if (fs::exists(beside, ec)) return FfmpegCommand{beside.string(), {}};
    }
    return FfmpegCommand{"ffmpeg", {}};
}

std::string file_arg(const std::string& path) { return "file:" + path; }

std::string status_text(const platform::ProcessExit& exit) {
    if (exit.signal != 0) return exit.describe(); // "terminated by signal 9 (SIGKILL)"
    if (exit.code < 0) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%x", unsigned(exit.code));
        return std::string("exit code: ") + hex;
    }
    return "exit code: " + std::to_string(exit.code);
}

std::shared_ptr<platform::Child> start_ffmpeg(const FfmpegCommand& command, std::string& error) {
    auto child = platform::Child::spawn(command.argv(), error);
    return std::shared_ptr<platform::Child>(std::move(child));
}

} // namespace vr::exporting
