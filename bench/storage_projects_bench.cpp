// Project storage on a real disk: listing a projects folder (every file read
// and parsed, every thumbnail encoded, on each call), saving a project,
// saving and opening an ordinary project as the commands answer it (400
// keyframes, 60 on-screen texts, four GeoJSON layers of about 1.5 MB: the
// layers written, checked and read back, or read and filled in), and the
// memory that opening takes above idle for project files built to take much
// (a file of long keys, a file of ten million small members, a file of one
// 500 MiB string, a file of members whose numbers are written four times
// longer than they are read, a tiny project naming a 500 MB GeoJSON layer,
// and the same with the layer rewritten between the count of its text and
// its writing so that every byte answers six-fold).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/records.hpp"
#include "app/result_writing.hpp"
#include "storage/base64.hpp"
#include "storage/commands.hpp"
#include "storage/project_open.hpp"

namespace fs = std::filesystem;

namespace {

struct Home {
    fs::path dir;
    Home() {
        std::string pattern = (fs::temp_directory_path() / "vr-bench-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        ::setenv("HOME", dir.c_str(), 1);
    }
    ~Home() { fs::remove_all(dir); }
};

vr::Json document_with_assets(int assets) {
    vr::Json doc = {{"name", "Bench"}, {"version", 1}, {"keyframes", vr::Json::array()}};
    for (int k = 0; k < 200; ++k)
        doc["keyframes"].push_back({{"id", "k" + std::to_string(k)}, {"time", k * 0.5}, {"lon", 7.5}, {"lat", 46.2}});
    for (int a = 0; a < assets; ++a)
        doc["assets"].push_back({{"kind", "geojson"}, {"name", "layer" + std::to_string(a) + ".geojson"},
                                 {"sourceText", std::string(20000, 'g')}});
    return doc;
}

// A projects folder of `state.range(0)` projects with 60 KB thumbnails.
void ListProjects(benchmark::State& state) {
    Home home;
    std::string thumbnail = vr::storage::make_data_url("image/jpeg", std::string(60000, 'j'));
    for (int p = 0; p < state.range(0); ++p) {
        vr::Json doc = document_with_assets(0);
        doc["thumbnailDataUrl"] = thumbnail;
        auto saved = vr::storage::save_project_file({std::nullopt, "Project " + std::to_string(p), doc});
        if (!saved) state.SkipWithError(saved.error().c_str());
    }
    for (auto _ : state) {
        auto listed = vr::storage::list_project_files();
        if (!listed || listed.value().size() != std::size_t(state.range(0))) state.SkipWithError("listing failed");
        benchmark::DoNotOptimize(listed);
    }
}

// Saving a project with `state.range(0)` vector assets of 20 KB each (rewritten in place).
void SaveProject(benchmark::State& state) {
    Home home;
    auto first = vr::storage::save_project_file({std::nullopt, "Bench", document_with_assets(int(state.range(0)))});
    if (!first) {
        state.SkipWithError(first.error().c_str());
        return;
    }
    vr::SaveProjectRequest again{first.value().path, "Bench", vr::Json::parse(first.value().document.text)};
    for (auto _ : state) {
        auto saved = vr::storage::save_project_file(again);
        if (!saved) state.SkipWithError(saved.error().c_str());
    }
}

// A FeatureCollection of roads with coordinates to six decimals.
std::string roads(int layer) {
    vr::Json features = vr::Json::array();
    for (int f = 0; f < 600; ++f) {
        vr::Json line = vr::Json::array();
        for (int p = 0; p < 60; ++p) line.push_back({7.0 + layer * 0.1 + f * 0.000731 + p * 0.000017, 46.0 + f * 0.000419 - p * 0.000023});
        features.push_back({{"type", "Feature"},
                            {"properties", {{"name", "Road " + std::to_string(f)}, {"lanes", f % 4 + 1}}},
                            {"geometry", {{"type", "LineString"}, {"coordinates", line}}}});
    }
    return vr::Json{{"type", "FeatureCollection"}, {"features", features}}.dump(2);
}

vr::Json ordinary_project() {
    vr::Json doc = {{"name", "Alps"}, {"version", 3}, {"keyframes", vr::Json::array()}, {"texts", vr::Json::array()}};
    for (int k = 0; k < 400; ++k)
        doc["keyframes"].push_back({{"id", "kf-" + std::to_string(k)}, {"time", k * 0.75}, {"name", "Keyframe " + std::to_string(k)},
                                    {"lon", 7.5 + k * 0.001}, {"lat", 46.2 - k * 0.0007}, {"height", 1500.0 + k * 3.25},
                                    {"heading", k * 0.9}, {"pitch", -35.5}, {"roll", 0.0}, {"easing", "easeInOut"}});
    for (int t = 0; t < 60; ++t)
        doc["texts"].push_back({{"id", "text-" + std::to_string(t)}, {"content", "Pass number " + std::to_string(t)},
                                {"start", t * 2.5}, {"end", t * 2.5 + 2}, {"x", 0.1}, {"y", 0.8}, {"size", 28}});
    for (int a = 0; a < 4; ++a)
        doc["assets"].push_back({{"id", "asset-" + std::to_string(a)}, {"kind", "geojson"},
                                 {"name", "roads" + std::to_string(a) + ".geojson"}, {"sourceText", roads(a)}});
    return doc;
}

void OpenProject(benchmark::State& state) {
    Home home;
    auto saved = vr::storage::save_project_file({std::nullopt, "Alps", ordinary_project()});
    if (!saved) {
        state.SkipWithError(saved.error().c_str());
        return;
    }
    const std::string path = saved.value().path;
    std::size_t bytes = 0;
    for (auto _ : state) {
        vr::Reply answer = vr::to_reply(vr::storage::open_project_file(path));
        if (!answer.ok) state.SkipWithError(answer.body.c_str());
        bytes = answer.body.size();
        benchmark::DoNotOptimize(answer);
    }
    state.counters["answer_MB"] = double(bytes) / 1e6;
}

// Saving the ordinary project again, as the interface does after an edit:
// its layers' texts sent again and rewritten in place.
void SaveOrdinaryProject(benchmark::State& state) {
    Home home;
    auto first = vr::storage::save_project_file({std::nullopt, "Alps", ordinary_project()});
    if (!first) {
        state.SkipWithError(first.error().c_str());
        return;
    }
    const vr::Json document = vr::Json::parse(first.value().document.text);
    for (auto _ : state) {
        vr::SaveProjectRequest again{first.value().path, "Alps", document};
        vr::Reply answer = vr::to_reply(vr::storage::save_project_file(std::move(again)));
        if (!answer.ok) state.SkipWithError(answer.body.c_str());
        benchmark::DoNotOptimize(answer);
    }
}

// The resident memory (VmHWM less VmRSS before) a child takes to open `file`,
// in MB (10^6 bytes, /proc counts KiB), and whether the open was refused.
std::pair<double, bool> open_peak_in_child(const std::string& file) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return {-1, false};
    pid_t child = ::fork();
    if (child == 0) {
        auto kb = [](const char* key) {
            std::ifstream status("/proc/self/status");
            for (std::string line; std::getline(status, line);)
                if (line.starts_with(key)) return std::stod(line.substr(std::string(key).size()));
            return 0.0;
        };
        // The high-water mark starts again from what is resident now.
        std::ofstream("/proc/self/clear_refs") << "5";
        const double idle = kb("VmRSS:");
        const bool refused = !vr::storage::open_project_file(file).ok();
        const double peak = kb("VmHWM:");
        double out[2] = {(peak - idle) * 1024 / 1e6, refused ? 1.0 : 0.0};
        (void)!::write(pipe_fds[1], out, sizeof out);
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    double in[2] = {-1, 0};
    (void)!::read(pipe_fds[0], in, sizeof in);
    ::close(pipe_fds[0]);
    ::waitpid(child, nullptr, 0);
    return {in[0], in[1] != 0};
}

// Writes `count` items made by `item` between `open` and `close` under "x".
template <class Item>
void write_items(const fs::path& file, const char* open, std::size_t count, Item item, const char* close) {
    std::ofstream out(file, std::ios::binary);
    out << "{\"x\":" << open;
    for (std::size_t k = 0; k < count; ++k) out << (k ? "," : "") << item(k);
    out << close << "}";
}

// Writes `bytes` bytes: `head`, then `fill` repeated, then `tail`.
void write_filled(const fs::path& file, const std::string& head, char fill, std::uint64_t bytes, const std::string& tail) {
    std::ofstream out(file, std::ios::binary);
    out << head;
    const std::string block(1 << 20, fill);
    for (std::uint64_t left = bytes - head.size() - tail.size(); left > 0;) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(left, block.size()));
        out.write(block.data(), std::streamsize(n));
        left -= n;
    }
    out << tail;
}

// Rewrites the layer in place with as many bytes that each answer six-fold
// ("\u0001"), its time of writing kept: only its text tells it from the
// file that was counted.
void rewrite_escaping(const fs::path& layer) {
    struct stat before;
    if (::stat(layer.c_str(), &before) != 0) return;
    write_filled(layer, "", '\x01', std::uint64_t(before.st_size), "");
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ::utimensat(AT_FDCWD, layer.c_str(), times, 0);
}

// Opening project files built to take much memory: the peak above idle must
// stay under 1 GB whether the open is refused or not.
void OpenPeak(benchmark::State& state) {
    Home home;
    const fs::path file = home.dir / "heavy.skyloom";
    switch (state.range(0)) {
    case 0: {
        // 451 MB of objects with one 4,500-byte key each.
        const std::string key(4500, 'k');
        write_items(file, "[", 100000, [&](std::size_t k) { return "{\"" + key + std::to_string(k) + "\":0}"; }, "]");
        break;
    }
    case 1:
        // Ten million small members of one object, in 134 MB.
        write_items(file, "{", 10'000'000, [](std::size_t k) { return "\"k" + std::to_string(k) + "\":0"; }, "}");
        break;
    case 2:
        // One string of 500 MiB: its characters would take as much again.
        write_filled(file, "\"", 's', std::uint64_t(500) << 20, "\"");
        break;
    case 3: {
        // 8.6 million members "kNNNNNNN":1e14 of one object, in 138 MB: each
        // number answers as "100000000000000.0".
        std::ofstream out(file, std::ios::binary);
        char member[32];
        out << "{";
        for (int k = 0; k < 8'600'000; ++k) {
            const int n = std::snprintf(member, sizeof member, "%s\"k%07d\":1e14", k ? "," : "", k);
            out.write(member, n);
        }
        out << "}";
        break;
    }
    default:
        // A tiny project naming one GeoJSON layer of 500,000,000 bytes; in
        // the last shape the layer is rewritten after its text is counted, so
        // that the answer is written up to the count before it is refused.
        write_filled(home.dir / "layer.geojson", R"({"type":"FeatureCollection","features":[],"note":")", 'g',
                     500'000'000, "\"}");
        std::ofstream(file) << R"({"name":"Layer","assets":[{"id":"a","kind":"geojson","name":"layer.geojson",)"
                            << R"("sourcePath":"layer.geojson"}]})";
        if (state.range(0) == 5) vr::storage::set_text_reread_hook(rewrite_escaping);
    }
    const double fileMb = double(fs::file_size(file)) / 1e6;
    for (auto _ : state) {
        auto [peak, refused] = open_peak_in_child(file.string());
        state.counters["peak_MB"] = peak;
        state.counters["refused"] = refused;
    }
    state.counters["file_MB"] = fileMb;
    vr::storage::set_text_reread_hook(nullptr);
}

} // namespace

BENCHMARK(ListProjects)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveProject)->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveOrdinaryProject)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenProject)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenPeak)->DenseRange(0, 5)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
