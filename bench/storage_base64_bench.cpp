// Base64 throughput for the data URLs that carry audio, thumbnails and
// binary assets between the interface and the back end.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "storage/base64.hpp"

namespace {

std::string random_bytes(std::size_t n) {
    std::mt19937 rng(7);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

void Base64Encode(benchmark::State& state) {
    std::string bytes = random_bytes(std::size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(vr::storage::base64_encode(bytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void Base64Decode(benchmark::State& state) {
    std::string text = vr::storage::base64_encode(random_bytes(std::size_t(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(vr::storage::base64_decode(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

} // namespace

BENCHMARK(Base64Encode)->Arg(64 << 10)->Arg(8 << 20);
BENCHMARK(Base64Decode)->Arg(64 << 10)->Arg(8 << 20);
BENCHMARK_MAIN();
