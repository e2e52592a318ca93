// Project storage on a real disk: listing a projects folder (every file read
// and parsed, every thumbnail encoded, on each call) and saving a project.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/records.hpp"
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

} // namespace

BENCHMARK(ListProjects)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveProject)->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
