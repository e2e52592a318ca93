// Command surface: reading a large export job, writing a results page, and
// handing blocking calls to the pool (against a thread per call).
#include <benchmark/benchmark.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/argument_decoding.hpp"
#include "app/blocking_tasks.hpp"
#include "app/result_writing.hpp"

namespace {

vr::Json export_job_arguments(int keyframes) {
    vr::Json frames = vr::Json::array();
    for (int i = 0; i < keyframes; ++i)
        frames.push_back({{"id", "kf-" + std::to_string(i)}, {"time", i * 0.5}, {"name", "Shot"}, {"lon", 116.4},
                          {"lat", 39.9}, {"height", 1200.0}, {"heading", 10.0}, {"pitch", -30.0}, {"roll", 0.0},
                          {"easing", "easeInOutCubic"}, {"hold", 0}, {"transition", 2}});
    return {{"request",
             {{"job",
               {{"settings", {{"resolution", "2560x1440"}, {"fps", 60}, {"format", "mp4-h264"}, {"frameFormat", "jpeg"}}},
                {"keyframes", frames},
                {"audioClips", vr::Json::array()},
                {"overlayTracks", vr::Json::array()},
                {"duration", 120.0},
                {"capturedAt", "2026-12-13T10:00:00Z"}}}}}};
}

void DecodeExportJob(benchmark::State& state) {
    const vr::Payload payload = export_job_arguments(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto request = vr::decode_argument<vr::BeginFrameExportRequest>("begin_frame_export", "request", payload);
        benchmark::DoNotOptimize(request);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(DecodeExportJob)->Arg(10)->Arg(1000);

void WriteAudioPage(benchmark::State& state) {
    vr::OnlineAudioPage page{240, 10, 1, {}};
    for (int i = 0; i < 24; ++i)
        page.items.push_back({std::to_string(i), "Rain on a tin roof", "Someone", 93.5, "https://example.invalid/a.mp3",
                              std::nullopt, "by", "https://example.invalid/l", std::nullopt, "sound-effect"});
    for (auto _ : state) {
        auto text = vr::json_text(page);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(WriteAudioPage);

// Time from handing a call over until its answer arrives, N calls at once.
void PoolRoundTrip(benchmark::State& state) {
    vr::BlockingPool pool;
    const int calls = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::atomic<int> left{calls};
        std::promise<void> done;
        for (int i = 0; i < calls; ++i)
            vr::start_blocking_task(
                pool, [] { return vr::Reply{true, "null"}; },
                [&](vr::Reply) {
                    if (--left == 0) done.set_value();
                });
        done.get_future().wait();
    }
    state.SetItemsProcessed(state.iterations() * calls);
}
BENCHMARK(PoolRoundTrip)->Arg(1)->Arg(9)->Arg(64)->UseRealTime();

void ThreadPerCallRoundTrip(benchmark::State& state) {
    const int calls = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int i = 0; i < calls; ++i) threads.emplace_back([] { benchmark::DoNotOptimize(vr::Reply{true, "null"}); });
        for (auto& t : threads) t.join();
    }
    state.SetItemsProcessed(state.iterations() * calls);
}
BENCHMARK(ThreadPerCallRoundTrip)->Arg(1)->Arg(9)->Arg(64)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
