// Project storage on a real disk: listing a projects folder (every file read
// and parsed, every thumbnail encoded, on each call), saving a project, and
// opening an ordinary project as the command answers it (the file read and
// parsed, its vector assets' texts read and filled in, the answer written:
// 400 keyframes, 60 on-screen texts, four GeoJSON layers of about 1.5 MB).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/records.hpp"
#include "app/result_writing.hpp"
#include "storage/base64.hpp"
#include "storage/commands.hpp"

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

} // namespace

BENCHMARK(ListProjects)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveProject)->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenProject)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
