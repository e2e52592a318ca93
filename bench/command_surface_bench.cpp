// Command surface: reading a large export job, writing a results page, and
// handing calls to the pool and to the one-thread command lane (against a
// thread per call), alone and through dispatch.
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

// Builds the arguments a begin_frame_export call receives: one "request" object whose job holds
// `keyframes` entries of the same twelve fields, so only the keyframe count changes between the 10
// and 1000 cases.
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
    // The payload is built once, outside the timed loop, so each iteration times decode_argument
    // alone.
    const vr::Payload payload = export_job_arguments(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto request = vr::decode_argument<vr::BeginFrameExportRequest>("begin_frame_export", "request", payload);
        benchmark::DoNotOptimize(request);
    }
    // Items are keyframes, so the reported rate reads as keyframes decoded per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(DecodeExportJob)->Arg(10)->Arg(1000);

// Serializes one results page of 24 items with json_text; the items are added before the loop, so
// only the writing is timed.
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

// Time from handing calls over until their answers arrive, N calls at once.
void round_trips(benchmark::State& state, vr::BlockingPool& pool) {
    const int calls = static_cast<int>(state.range(0));
    // Each iteration hands all `calls` tasks to the pool at once, then blocks until every answer
    // has come back.
    for (auto _ : state) {
        std::atomic<int> left{calls};
        std::promise<void> done;
        for (int i = 0; i < calls; ++i)
            vr::start_blocking_task(
                pool, [] { return vr::Reply{true, "null"}; },
                [&](vr::Reply) {
                    // The counter reaches zero in exactly one callback, the last to finish, so
                    // set_value runs once per iteration; a second call would throw.
                    if (--left == 0) done.set_value();
                });
        // The counter and the promise belong to this iteration, and the wait ends only after every
        // callback has decremented the counter.
        done.get_future().wait();
    }
    state.SetItemsProcessed(state.iterations() * calls);
}

void PoolRoundTrip(benchmark::State& state) {
    vr::BlockingPool pool;
    round_trips(state, pool);
}
// UseRealTime is needed because the tasks run on other threads: this thread mostly waits, so its
// CPU time would hide the cost.
BENCHMARK(PoolRoundTrip)->Arg(1)->Arg(9)->Arg(64)->UseRealTime();

// The command lane's shape: one thread, the calls one after another.
void LaneRoundTrip(benchmark::State& state) {
    // With max_threads set to 1, the 64 calls run one after another. Compare with PoolRoundTrip at
    // the same counts of 1, 9 and 64.
    vr::BlockingPool lane({.max_threads = 1});
    round_trips(state, lane);
}
BENCHMARK(LaneRoundTrip)->Arg(1)->Arg(9)->Arg(64)->UseRealTime();

// A small command through dispatch, argument reading and answer writing
// included: path_exists on the command lane, fit_narration_duration (refused
// for a missing file) on the pool.
void DispatchRoundTrip(benchmark::State& state, const char* name, const char* arguments) {
    vr::Json parsed;
    std::string error;
    // The argument text is parsed once, before timing, so each iteration times dispatch, the
    // reading of the arguments and the writing of the answer.
    vr::parse_arguments(arguments, parsed, error);
    for (auto _ : state) {
        std::promise<vr::Reply> answer;
        // The answer comes through the callback, possibly on another thread. get() blocks until it
        // is set, so each iteration is one full round trip.
        vr::dispatch(vr::CommandMessage{name, parsed, {}}, [&](vr::Reply reply) { answer.set_value(std::move(reply)); });
        benchmark::DoNotOptimize(answer.get_future().get());
    }
}
// The path "/" exists on any Unix system, so the command answers without an error.
BENCHMARK_CAPTURE(DispatchRoundTrip, lane_path_exists, "path_exists", R"({"path":"/"})")->UseRealTime();
// The request is split over two raw string literals that the compiler joins into one JSON object.
BENCHMARK_CAPTURE(DispatchRoundTrip, pool_fit_narration_duration, "fit_narration_duration",
                  R"({"request":{"projectPath":"/nonexistent/p.skyloom","sourcePath":"/nonexistent/a.mp3",)"
                  R"("actualDuration":4,"targetDuration":3}})")
    ->UseRealTime();

// Baseline without a pool: each call gets a new thread that only builds a Reply, and all of them
// are joined. No callback or promise is used, so the figure is the cost of creating and joining
// threads.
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
