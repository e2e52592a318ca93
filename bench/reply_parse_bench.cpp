// Reading a web service's JSON reply: a real-sized Overpass reply (about
// 20 MB of roads with their geometry and points of interest with tags) read
// with the reply's memory budget, against the same reader without a budget
// and against the JSON library's own reader. Also prints what the built tree
// takes from the allocator next to the reader's estimate of it.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "services/reply_text.hpp"
#include "storage/json_reader.hpp"

namespace {

// Overpass's "out geom" layout: one element per line, geometry points on
// lines of their own, seven decimals.
std::string overpass_reply(std::size_t targetBytes) {
    // A fixed seed and the same update step make the text identical on every run, so timings
    // compare across runs. next() returns the state's top 31 bits.
    std::uint64_t seed = 42;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return std::uint32_t(seed >> 33);
    };
    // Adds 0 to 0.099999 to the base and prints seven decimals. For example, next() % 100000 =
    // 12345 with base 46.0 gives "46.0123450".
    auto coordinate = [&](double base) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.7f", base + double(next() % 100000) / 1e6);
        return std::string(buf);
    };
    static const char* kHighways[] = {"residential", "service", "footway", "primary", "track"};
    static const char* kAmenities[] = {"cafe", "bench", "parking", "restaurant", "drinking_water"};
    std::string out = "{\n  \"version\": 0.6,\n  \"generator\": \"Overpass API 0.7.62.1\",\n  \"osm3s\": {\n"
                      "    \"timestamp_osm_base\": \"2026-01-01T00:00:00Z\",\n"
                      "    \"copyright\": \"The data included in this document is from www.openstreetmap.org.\"\n  },\n"
                      "  \"elements\": [\n";
    std::uint64_t id = 100000000;
    bool first = true;
    // Appends elements until the text reaches targetBytes; the last element can overshoot, so the
    // result is a little over the target.
    while (out.size() < targetBytes) {
        if (!first) out += ",\n";
        first = false;
        // About one element in three is a tagged node; the rest are ways.
        if (next() % 3 == 0) {
            out += "{\n  \"type\": \"node\",\n  \"id\": " + std::to_string(++id) + ",\n  \"lat\": " + coordinate(46.0) +
                   ",\n  \"lon\": " + coordinate(7.0) + ",\n  \"tags\": {\n    \"amenity\": \"" +
                   kAmenities[next() % 5] + "\",\n    \"name\": \"Place " + std::to_string(next() % 10000) + "\"\n  }\n}";
            continue;
        }
        // A way has 4 to 43 points, and each point adds a node id and a geometry object, so ways
        // make up most of the bytes.
        const int points = 4 + int(next() % 40);
        std::string nodes, geometry;
        for (int p = 0; p < points; ++p) {
            // Node ids come from the same counter as element ids, so no two ids repeat.
            nodes += (p ? ",\n    " : "\n    ") + std::to_string(++id);
            geometry += (p ? ",\n    " : "\n    ") + std::string("{ \"lat\": ") + coordinate(46.0) +
                        ", \"lon\": " + coordinate(7.0) + " }";
        }
        out += "{\n  \"type\": \"way\",\n  \"id\": " + std::to_string(++id) + ",\n  \"bounds\": {\n    \"minlat\": " +
               coordinate(46.0) + ",\n    \"minlon\": " + coordinate(7.0) + ",\n    \"maxlat\": " + coordinate(46.1) +
               ",\n    \"maxlon\": " + coordinate(7.1) + "\n  },\n  \"nodes\": [" + nodes + "\n  ],\n  \"geometry\": [" +
               geometry + "\n  ],\n  \"tags\": {\n    \"highway\": \"" + kHighways[next() % 5] +
               "\",\n    \"name\": \"Street " + std::to_string(next() % 10000) + "\",\n    \"surface\": \"asphalt\"\n  }\n}";
    }
    // Closes the elements array and the root object, so the text stays valid JSON whatever size it
    // stopped at.
    out += "\n  ]\n}\n";
    return out;
}

const std::string& reply() {
    // The text is built on the first call and kept for the program's life. 20 << 20 is 20,971,520
    // bytes, and generating it stays out of every timed loop that follows.
    static const std::string text = overpass_reply(std::size_t(20) << 20);
    return text;
}

void ReadWithReplyBudget(benchmark::State& state) {
    for (auto _ : state) {
        // A refusal by the reply budget skips the benchmark with its error instead of timing a
        // failed read.
        auto doc = vr::services::parse_reply_json(reply());
        if (!doc) state.SkipWithError(doc.error().c_str());
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(reply().size()));
}

void ReadWithoutBudget(benchmark::State& state) {
    for (auto _ : state) {
        // The largest uint64 as the budget means no limit can be reached. The gap to
        // ReadWithReplyBudget is what the budget adds.
        auto doc = vr::storage::parse_json_text(reply(), std::numeric_limits<std::uint64_t>::max());
        if (!doc) state.SkipWithError(doc.error().c_str());
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(reply().size()));
}

void ReadWithLibraryReader(benchmark::State& state) {
    for (auto _ : state) {
        // The library's own parser reads the same text. It serves as the reference time for the
        // two readers above.
        auto doc = vr::Json::parse(reply());
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(reply().size()));
}

// The tree's real size: what the allocator hands out while it lives.
void report_tree_size() {
    // mallinfo2().uordblks is glibc's count of bytes in allocated blocks. The second reading is
    // taken while doc is still alive, so the blocks it holds are included.
    const std::size_t before = mallinfo2().uordblks;
    auto doc = vr::services::parse_reply_json(reply());
    const std::size_t after = mallinfo2().uordblks;
    if (!doc) {
        std::printf("reply of %.1f MB refused: %s\n", double(reply().size()) / 1e6, doc.error().c_str());
        return;
    }
    // "elements" is the array the generator filled, so its size is the count of nodes and ways.
    std::printf("reply of %.1f MB: %zu elements, tree %.1f MB from the allocator\n", double(reply().size()) / 1e6,
                doc.value()["elements"].size(), double(after - before) / 1e6);
}

} // namespace

BENCHMARK(ReadWithReplyBudget)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadWithoutBudget)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadWithLibraryReader)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The report runs before Initialize, so its line prints ahead of the benchmark table.
    report_tree_size();
    benchmark::Initialize(&argc, argv);
    // Flags left over after Initialize make the program exit with status 1 before any benchmark
    // runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
