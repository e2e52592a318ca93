// Streams 300 frames of 1280x720 JPEG through the export session into FFmpeg
// (begin, raw frame writes, finish) and compares the time with FFmpeg alone
// encoding the same frames read from files, with the same encoder arguments.
// Goal: the back end adds no more than 5% to the encode time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "export/commands.hpp"
#include "export/encoding_args.hpp"
#include "export/ffmpeg_command.hpp"
#include "platform/process.hpp"
#include "storage/app_root.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace vr::exporting;

namespace {

// 300 frames at 30 fps make a 10-second clip; each path runs kRounds times and the median is
// reported.
constexpr int kFrames = 300;
constexpr int kFps = 30;
constexpr int kRounds = 3;

// Runs argv to completion. Stdin is closed at once, so a child that reads it sees end of input.
// Returns false on a failed spawn or an unsuccessful exit, after printing the spawn error or the
// child's stderr tail.
bool run(const std::vector<std::string>& argv) {
    std::string error;
    auto child = vr::platform::Child::spawn(argv, error);
    if (!child) {
        std::cerr << argv[0] << ": " << error << "\n";
        return false;
    }
    child->close_stdin();
    auto exit = child->wait();
    if (!exit->success()) std::cerr << child->stderr_tail();
    return exit->success();
}

// These settings match the ones ffmpeg_alone passes by hand, 1280x720 at kFps as MP4 H.264 from
// JPEG frames. The duration is 300 / 30 = 10.0 s.
vr::ExportJob bench_job(const fs::path& output) {
    vr::ExportJob job;
    job.settings.resolution = "1280x720";
    job.settings.fps = kFps;
    job.settings.format = "mp4-h264";
    job.settings.frameFormat = "jpeg";
    job.settings.outputPath = output.string();
    job.duration = double(kFrames) / kFps;
    return job;
}

// FFmpeg alone: the streaming encoder's arguments with the files as input.
double ffmpeg_alone(const fs::path& frames, const fs::path& output) {
    // The command is built with the same helpers the export uses for codec, threads, metadata and
    // length, so the two timings differ mainly in their input. -framerate comes before -i so that
    // it applies to the image-sequence input, f_0001.jpg through f_0300.jpg.
    FfmpegCommand command = ffmpeg_command();
    command.add("-y").add("-loglevel").add("error").add("-framerate").add(std::to_string(kFps));
    command.add("-i").add(file_arg((frames / "f_%04d.jpg").string()));
    command.add("-vf").add("scale=1280:720:flags=bicubic");
    codec_args(command, ExportFormat::Mp4H264, false);
    ffmpeg_threads_arg(command);
    command.add("-metadata").add(metadata_comment(0));
    // three_decimals(10.0) caps the output at 10 s, which is 300 frames at 30 fps.
    command.add("-t").add(three_decimals(double(kFrames) / kFps));
    command.add(file_arg(output.string()));
    // Only the FFmpeg run is timed. A failure ends the program with status 1 rather than record a
    // partial timing.
    auto start = Clock::now();
    if (!run(command.argv())) std::exit(1);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Times begin, one write per frame and finish together. Frame i is written from frames[i] up to
// the session's totalFrames, so `frames` must hold at least that many entries.
double through_session(const std::vector<std::vector<unsigned char>>& frames, const fs::path& output) {
    auto job = bench_job(output);
    auto start = Clock::now();
    auto session = begin_frame_export({job});
    if (!session.ok()) {
        std::cerr << session.error() << "\n";
        std::exit(1);
    }
    const auto& s = session.value();
    for (std::uint32_t i = 0; i < s.totalFrames; ++i) {
        auto written = write_export_frame_bytes({s.framesDir, i, s.frameExtension, s.sessionId, true, frames[i]});
        if (!written.ok()) {
            std::cerr << written.error() << "\n";
            std::exit(1);
        }
    }
    auto done = finish_frame_export({job, s.framesDir, s.outputPath, s.frameExtension});
    if (!done.ok()) {
        std::cerr << done.error() << "\n";
        std::exit(1);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sorts a copy and takes the middle element; with three rounds that is index 3 / 2 = 1, the second
// smallest.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main() {
    std::random_device rd;
    // A random_device suffix gives each run its own work folder under the temp directory.
    fs::path work = fs::temp_directory_path() / ("vr-export-bench-" + std::to_string(rd()));
    fs::path frames = work / "frames";
    fs::create_directories(frames);
    // The app root is pointed at the work folder before any export session begins.
    vr::storage::set_app_root_override(work);

    // Generates the test frames once with FFmpeg's testsrc2 source at JPEG quality 3, numbered
    // from f_0001.jpg, the same files ffmpeg_alone reads.
    if (!run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30", "-frames:v",
              std::to_string(kFrames), "-q:v", "3", (frames / "f_%04d.jpg").string()})) {
        return 1;
    }
    std::vector<std::vector<unsigned char>> bytes;
    std::size_t total = 0;
    // Every frame is loaded into memory before timing, so the session path does no disk reads for
    // its input; `total` gives the printed MB figure.
    for (int i = 1; i <= kFrames; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f_%04d.jpg", i);
        std::ifstream in(frames / name, std::ios::binary);
        bytes.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        total += bytes.back().size();
    }

    std::vector<double> alone, session;
    // Both paths run in each round, so changes in machine load touch both sets of timings.
    for (int round = 0; round < kRounds; ++round) {
        alone.push_back(ffmpeg_alone(frames, work / "alone.mp4"));
        session.push_back(through_session(bytes, work / "session.mp4"));
    }
    double a = median(alone), s = median(session);
    std::printf("export_stream_bench: %d frames 1280x720 JPEG (%.1f MB), median of %d rounds\n", kFrames,
                double(total) / 1e6, kRounds);
    std::printf("  ffmpeg alone reading files:     %.3f s\n", a);
    std::printf("  through the export session:     %.3f s\n", s);
    // Example: 2.000 s alone against 2.080 s through the session gives 1.040, within the 1.050
    // goal.
    std::printf("  ratio session / alone:          %.3f (goal: at most 1.050)\n", s / a);

    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing at exit.
    fs::remove_all(work, ec);
    return 0;
}
