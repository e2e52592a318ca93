// GeoNames label packs on a real disk: the Chinese-name build over a
// 2,000,000-line alternate-names file and a 150,000-row city dump (the real
// alternate-names file is several times larger, so the time per million
// lines is the figure to read), and taking a 100 MB member out of a zip.
#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "services/archive_member.hpp"
#include "services/geonames_label_pack.hpp"
#include "services/label_pack_download.hpp"

namespace fs = std::filesystem;

namespace {

// Owns a fresh temporary folder and deletes it with everything in it on destruction, so each
// benchmark's large files are removed when it returns.
struct Scratch {
    fs::path dir;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "vr-bench-labels-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, which is why a mutable string's data() is passed.
        dir = ::mkdtemp(pattern.data());
    }
    ~Scratch() { fs::remove_all(dir); }
};

void write_text(const fs::path& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

constexpr int kAlternateLines = 2000000;
constexpr int kCities = 150000;

void ChineseNameBuild(benchmark::State& state) {
    Scratch scratch;
    const fs::path preset = scratch.dir / "GeoNames/geonames-cities1000";
    fs::create_directories(preset);
    fs::create_directories(scratch.dir / "GeoNames/alternateNames");
    static const char* kLanguages[] = {"en", "de", "zh", "zh-Hans", "ru", "fr", "zh-TW", "ja"};
    std::string names;
    for (int i = 0; i < kAlternateLines; ++i)
        names += std::to_string(i) + "\t" + std::to_string(i % (kCities * 2)) + "\t" + kLanguages[i % 8] + "\t" +
                 (i % 3 == 0 ? "名字" : "Name") + std::to_string(i) + "\t\t\t\t\t\t\n";
    write_text(scratch.dir / "GeoNames/alternateNames/alternateNames.txt", names);
    std::string dump;
    for (int i = 0; i < kCities; ++i)
        dump += std::to_string(i) + "\tPlace\tPlace\tA,B\t39.9\t116.4\tP\tPPL\tCN\t\t22\t\t\t\t50000\t\t63\tAsia/Shanghai\t2024-01-01\n";
    write_text(preset / "cities1000.txt", dump);
    // Three fixed iterations each rebuild out.txt from the same two inputs. Bytes processed counts
    // both input files once per iteration.
    for (auto _ : state) {
        auto built = vr::services::build_chinese_label_file(preset / "cities1000.txt", preset / "out.txt", false);
        if (!built) state.SkipWithError(built.error().c_str());
    }
    state.counters["alternate_lines"] = kAlternateLines;
    state.SetBytesProcessed(state.iterations() * std::int64_t(names.size() + dump.size()));
}
BENCHMARK(ChineseNameBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

// Builds a zip holding one member of repeated city lines, once, then times extracting that member
// to a file under kLabelPackMemberLimit.
void ExtractMember(benchmark::State& state) {
    Scratch scratch;
    const std::string text = [] {
        std::string line = "1816670\tBeijing\tBeijing\tBei-jing,Pekin\t39.9075\t116.39723\tP\tPPLC\tCN\n";
        std::string out;
        while (out.size() < (100u << 20)) out += line;
        return out;
    }();
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_filename(a, (scratch.dir / "dump.zip").c_str());
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, "dump.txt");
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, la_int64_t(text.size()));
    archive_write_header(a, e);
    archive_write_data(a, text.data(), text.size());
    archive_entry_free(e);
    archive_write_close(a);
    archive_write_free(a);
    // Each iteration extracts to the same destination path. Any error return marks the benchmark
    // skipped with its message.
    for (auto _ : state) {
        auto out = vr::services::extract_archive_member(scratch.dir / "dump.zip", "dump.txt", scratch.dir / "dump.txt",
                                                        vr::services::kLabelPackMemberLimit);
        if (!out) state.SkipWithError(out.error().c_str());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(text.size()));
}
BENCHMARK(ExtractMember)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
