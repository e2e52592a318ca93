// The FFmpeg program and an argument list being assembled for it.
#pragma once

#include <string>
#include <vector>

namespace vr::exporting {

struct FfmpegCommand {
    std::string program;
    std::vector<std::string> args;

    FfmpegCommand& add(std::string arg) {
        args.push_back(std::move(arg));
        return *this;
    }
    std::vector<std::string> argv() const;
};

// The environment variable that names another FFmpeg program (tests use it).
inline constexpr const char* kFfmpegOverrideVariable = "VISTAROAM_FFMPEG";

// "ffmpeg" beside the running program when present, else the bare name looked
// up on PATH; VISTAROAM_FFMPEG, when set and not empty, wins over both.
FfmpegCommand ffmpeg_command();
// The same choice for a given override value (null: unset) and the running
// program's folder (empty: unknown).
std::string ffmpeg_program(const char* overrideValue, const std::string& programFolder);

// A path handed to FFmpeg as a plain file: "file:" keeps a path that looks
// like a protocol, "-" or an option from being read as one.
std::string file_arg(const std::string& path);

} // namespace vr::exporting

#include <memory>

#include "platform/process.hpp"

namespace vr::exporting {

// "exit code: {code}", or for a process ended by a signal
// "terminated by signal {n} ({NAME})".
std::string status_text(const platform::ProcessExit& exit);

// Starts the command with a pipe on its standard input; null with the
// system's cause in `error` when it cannot start.
std::shared_ptr<platform::Child> start_ffmpeg(const FfmpegCommand& command, std::string& error);

// Texts for a program that cannot be started.
inline std::string ffmpeg_start_failure_text(const std::string& cause) {
    return "Failed to start ffmpeg. Confirm ffmpeg is bundled next to the app or available in PATH. " + cause;
}
inline std::string ffmpeg_pipe_start_failure_text(const std::string& cause) {
    return "Failed to start ffmpeg pipe. Confirm ffmpeg is bundled next to the app or available in PATH. " + cause;
}

} // namespace vr::exporting
