// Build-time generator of the interface file table.
//
//   filetable_gen --dist DIR --out DIR --name NAME [--quality Q]
//                 [--large-quality Q --large-from BYTES]
//
// Walks DIR, compresses every file into one brotli stream, hashes every ".js"
// file with SHA-256, computes a perfect hash over the URL paths and writes:
//   OUT/NAME.bin        the streams, back to back
//   OUT/NAME_blob.S     an assembler file that pulls NAME.bin in with .incbin
//   OUT/NAME_index.cpp  the table: entries, hash slots, script hashes, and the
//                       function `const vr::FileTable& vr::NAME()`
// Files are rewritten only when their content changes, so an unchanged
// interface does not relink the program.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <brotli/encode.h>
#include <openssl/evp.h>

#include "app/filetable_hash.hpp"

namespace fs = std::filesystem;

namespace {

struct Options {
    fs::path dist;
    fs::path out;
    std::string name;
    int quality = 11;
    int large_quality = 11;
    std::size_t large_from = SIZE_MAX;
};

struct File {
    std::string key;
    fs::path source;
    std::string content;
    std::string stream;
    std::string script_hash; // empty unless a ".js" file
};

[[noreturn]] void die(const std::string& message) {
    std::cerr << "filetable_gen: " << message << "\n";
    std::exit(1);
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) die("cannot read " + path.string());
    std::ostringstream buf;
    buf << in.rdbuf();
    return buf.str();
}

void write_if_changed(const fs::path& path, const std::string& content) {
    std::error_code ec;
    if (fs::exists(path, ec) && fs::file_size(path, ec) == content.size() && read_file(path) == content) return;
    const fs::path temp = path.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out.write(content.data(), static_cast<std::streamsize>(content.size()))) die("cannot write " + temp.string());
    }
    fs::rename(temp, path);
}

std::string compress(const std::string& content, int quality) {
    std::string out(BrotliEncoderMaxCompressedSize(content.size()) + 16, '\0');
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(quality, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC, content.size(),
                               reinterpret_cast<const std::uint8_t*>(content.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data()))) {
        die("brotli compression failed");
    }
    out.resize(size);
    return out;
}

std::string script_hash(const std::string& content) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(content.data(), content.size(), digest, &length, EVP_sha256(), nullptr)) die("sha256 failed");
    std::string b64(4 * ((length + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), digest, static_cast<int>(length));
    b64.resize(static_cast<std::size_t>(n));
    return "'sha256-" + b64 + "'";
}

bool ends_with(const std::string& s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<File> collect(const fs::path& dist) {
    std::vector<File> files;
    for (const auto& item : fs::recursive_directory_iterator(dist, fs::directory_options::follow_directory_symlink)) {
        if (!item.is_regular_file()) continue;
        File f;
        f.source = item.path();
        f.key = "/" + fs::relative(item.path(), dist).generic_string();
        files.push_back(std::move(f));
    }
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.key < b.key; });
    return files;
}

// Compresses and hashes the files on all cores.
void process(std::vector<File>& files, const Options& opt) {
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i = next++; i < files.size(); i = next++) {
            File& f = files[i];
            f.content = read_file(f.source);
            f.stream = compress(f.content, f.content.size() >= opt.large_from ? opt.large_quality : opt.quality);
            if (ends_with(f.key, ".js")) f.script_hash = script_hash(f.content);
        }
    };
    const unsigned n = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < n; ++i) pool.emplace_back(worker);
    for (auto& t : pool) t.join();
}

struct PerfectHash {
    std::vector<std::uint32_t> displacements;
    std::vector<std::uint32_t> slots;
};

// Hash and displace: the biggest buckets are placed first, each with the
// smallest displacement that puts all its keys into free slots.
bool try_place(const std::vector<File>& files, std::uint32_t bucket_count, std::uint32_t slot_count, PerfectHash& ph) {
    namespace h = vr::filetable_hash;
    std::vector<std::vector<std::uint32_t>> buckets(bucket_count);
    for (std::uint32_t i = 0; i < files.size(); ++i) buckets[h::bucket_of(files[i].key, bucket_count)].push_back(i);
    std::vector<std::uint32_t> order(bucket_count);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return buckets[a].size() > buckets[b].size(); });
    ph.displacements.assign(bucket_count, 0);
    ph.slots.assign(slot_count, 0xffffffffu);
    std::vector<std::uint32_t> taken;
    for (std::uint32_t b : order) {
        if (buckets[b].empty()) break;
        bool placed = false;
        for (std::uint32_t d = 0; d < 1'000'000 && !placed; ++d) {
            taken.clear();
            placed = true;
            for (std::uint32_t i : buckets[b]) {
                const std::uint32_t s = h::slot_of(files[i].key, d, slot_count);
                if (ph.slots[s] != 0xffffffffu || std::find(taken.begin(), taken.end(), s) != taken.end()) {
                    placed = false;
                    break;
                }
                taken.push_back(s);
            }
            if (placed) {
                for (std::size_t k = 0; k < taken.size(); ++k) ph.slots[taken[k]] = buckets[b][k];
                ph.displacements[b] = d;
            }
        }
        if (!placed) return false;
    }
    return true;
}

PerfectHash perfect_hash(const std::vector<File>& files) {
    const auto n = static_cast<std::uint32_t>(files.size());
    PerfectHash ph;
    for (std::uint32_t extra = n / 4 + 1; extra < 4 * n + 64; extra *= 2) {
        if (try_place(files, std::max(1u, n / 2), n + extra, ph)) return ph;
    }
    die("no perfect hash found");
}

std::string c_string(std::string_view s) {
    std::string out = "\"";
    char buf[8];
    for (unsigned char c : s) {
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x7f || c == '?') {
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string assembler(const Options& opt, const fs::path& bin) {
    const std::string symbol = "vr_" + opt.name + "_blob";
    std::string s;
    s += "/* Generated by filetable_gen: the interface files' brotli streams. */\n";
    s += "    .section .rodata." + symbol + ",\"a\"\n";
    s += "    .global " + symbol + "\n";
    s += "    .type " + symbol + ", @object\n";
    s += "    .balign 16\n";
    s += symbol + ":\n";
    s += "    .incbin " + c_string(fs::absolute(bin).string()) + "\n";
    s += "    .byte 0\n"; // keeps the symbol valid when there are no streams
    s += "    .size " + symbol + ", . - " + symbol + "\n";
    s += "    .section .note.GNU-stack,\"\",@progbits\n";
    return s;
}

std::string index_source(const Options& opt, const std::vector<File>& files, const PerfectHash& ph) {
    const std::string symbol = "vr_" + opt.name + "_blob";
    std::ostringstream s;
    s << "// Generated by filetable_gen from the interface build; do not edit.\n"
      << "#include \"app/filetable.hpp\"\n\n"
      << "extern \"C\" const unsigned char " << symbol << "[];\n\n"
      << "namespace vr {\nnamespace {\n\n";
    s << "const FileEntry entries[] = {\n";
    std::size_t offset = 0;
    for (const File& f : files) {
        s << "    {" << c_string(f.key) << ", " << symbol << " + " << offset << ", " << f.stream.size() << ", "
          << f.content.size() << "},\n";
        offset += f.stream.size();
    }
    if (files.empty()) s << "    {\"\", " << symbol << ", 0, 0},\n";
    s << "};\n\n";
    auto numbers = [&](const char* name, const std::vector<std::uint32_t>& v) {
        s << "const std::uint32_t " << name << "[] = {";
        for (std::size_t i = 0; i < v.size(); ++i) s << (i % 12 ? " " : "\n    ") << v[i] << "u,";
        if (v.empty()) s << "0u";
        s << "\n};\n\n";
    };
    numbers("displacements", ph.displacements);
    numbers("slots", ph.slots);
    std::size_t scripts = 0;
    s << "const ContentHash script_hashes[] = {\n";
    for (const File& f : files) {
        if (f.script_hash.empty()) continue;
        s << "    {HashKind::Script, " << c_string(f.script_hash) << "},\n";
        ++scripts;
    }
    if (!scripts) s << "    {HashKind::Script, \"\"},\n";
    s << "};\n\n} // namespace\n\n";
    s << "const FileTable& " << opt.name << "() {\n"
      << "    static const FileTable table{\n"
      << "        std::span<const FileEntry>(entries, " << files.size() << "),\n"
      << "        std::span<const std::uint32_t>(displacements, " << ph.displacements.size() << "),\n"
      << "        std::span<const std::uint32_t>(slots, " << ph.slots.size() << "),\n"
      << "        std::span<const ContentHash>(script_hashes, " << scripts << "),\n"
      << "        std::span<const PageHashes>(), // no page has inline scripts\n"
      << "    };\n"
      << "    return table;\n}\n\n} // namespace vr\n";
    return s.str();
}

Options parse(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) die("missing value for " + a);
            return argv[++i];
        };
        if (a == "--dist") opt.dist = value();
        else if (a == "--out") opt.out = value();
        else if (a == "--name") opt.name = value();
        else if (a == "--quality") opt.quality = std::stoi(value());
        else if (a == "--large-quality") opt.large_quality = std::stoi(value());
        else if (a == "--large-from") opt.large_from = std::stoull(value());
        else die("unknown argument " + a);
    }
    if (opt.dist.empty() || opt.out.empty() || opt.name.empty()) die("usage: --dist DIR --out DIR --name NAME");
    if (!fs::is_directory(opt.dist)) die("not a folder: " + opt.dist.string());
    return opt;
}

} // namespace

int main(int argc, char** argv) {
    const Options opt = parse(argc, argv);
    std::vector<File> files = collect(opt.dist);
    process(files, opt);
    const PerfectHash ph = perfect_hash(files);

    fs::create_directories(opt.out);
    std::string blob;
    for (const File& f : files) blob += f.stream;
    const fs::path bin = opt.out / (opt.name + ".bin");
    write_if_changed(bin, blob);
    write_if_changed(opt.out / (opt.name + "_blob.S"), assembler(opt, bin));
    write_if_changed(opt.out / (opt.name + "_index.cpp"), index_source(opt, files, ph));

    std::size_t content = 0;
    for (const File& f : files) content += f.content.size();
    std::cout << "file table " << opt.name << ": " << files.size() << " files, " << content << " bytes in "
              << blob.size() << " bytes of brotli streams\n";
    return 0;
}
