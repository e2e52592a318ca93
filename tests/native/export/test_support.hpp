// Helpers of the export tests: temporary folders, environment overrides,
// running a program, frames made by FFmpeg and ffprobe's view of a file.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/json.hpp"

#include "platform/process.hpp"

namespace vr::test {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        std::random_device rd;
        // The folder name joins two random_device draws, so tests running side by side get
        // separate folders; create_directories throws if the folder cannot be made.
        path_ = fs::temp_directory_path() / ("vr-export-test-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(path_);
    }
    // The destructor removes the folder and everything in it. It uses the error_code overload, so
    // a failed removal is ignored and never throws.
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    // Only forms a child path inside the folder; nothing is created on disk.
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// Sets or unsets one environment variable for the lifetime of the object, then puts back the
// earlier value, or removes the variable if it had none.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        // getenv's pointer can be invalidated by setenv or unsetenv, so the old value is copied
        // into old_ before anything is changed.
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        if (value) setenv(name_.c_str(), value->c_str(), 1);
        else unsetenv(name_.c_str());
    }
    ~ScopedEnv() {
        if (old_) setenv(name_.c_str(), old_->c_str(), 1);
        else unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::optional<std::string> old_;
};

struct ProgramRun {
    platform::ProcessExit exit;
    std::string out;
    std::string err;
};

// When spawn fails, the result has a default ProcessExit, empty out, and the spawn error text in
// err. Otherwise err holds only the tail of stderr.
inline ProgramRun run_program(const std::vector<std::string>& argv) {
    std::string error;
    auto child = platform::Child::spawn(argv, error);
    if (!child) return {platform::ProcessExit{}, "", error};
    // Closing stdin first means a child that reads its input sees the end instead of waiting
    // forever.
    child->close_stdin();
    auto exit = child->wait();
    return {*exit, child->stdout_text(), child->stderr_tail()};
}

inline std::vector<unsigned char> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector, because the failed stream gives an
    // empty range.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_text(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// `count` frames of FFmpeg's test source, encoded as "jpg" or "png".
inline std::vector<std::vector<unsigned char>> make_frames(const std::string& ext, int width, int height, int count) {
    // The frames are written to a folder that is removed on return, so only their bytes come back
    // to the caller.
    TempDir dir;
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=25",
                                     "-frames:v", std::to_string(count)};
    // Only JPEG gets a quality setting; PNG output is lossless.
    if (ext == "jpg") argv.insert(argv.end(), {"-q:v", "3"});
    argv.push_back((dir.path() / ("f_%04d." + ext)).string());
    auto run = run_program(argv);
    std::vector<std::vector<unsigned char>> frames;
    // An empty result signals that ffmpeg failed, so callers can check the size against count.
    if (!run.exit.success()) return frames;
    for (int i = 1; i <= count; ++i) {
        char name[32];
        // For i = 7 the name is "f_0007."; ext is appended next, giving "f_0007.jpg". This matches
        // the %04d pattern, which ffmpeg numbers from 1.
        std::snprintf(name, sizeof name, "f_%04d.", i);
        frames.push_back(read_bytes(dir.path() / (name + ext)));
    }
    return frames;
}

// A short tone as a WAV file.
inline bool make_tone(const fs::path& path, double seconds) {
    // std::to_string renders 1.5 as "1.500000", which ffmpeg accepts as a duration.
    auto run = run_program({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                            "sine=frequency=440:duration=" + std::to_string(seconds), path.string()});
    return run.exit.success();
}

// ffprobe's streams and format, with counted frames.
inline nlohmann::json probe(const fs::path& path) {
    auto run = run_program({"ffprobe", "-v", "error", "-count_frames", "-show_streams", "-show_format", "-of", "json",
                            path.string()});
    // A failed ffprobe gives JSON null. With exceptions off, unparseable output gives a discarded
    // value instead of throwing.
    if (!run.exit.success()) return nullptr;
    return nlohmann::json::parse(run.out, nullptr, false);
}

} // namespace vr::test
