// Local files for the interface (audio, images, models): any absolute path,
// percent-encoded, with byte ranges for seeking; content types of served files.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "carrier/content_type.hpp"
#include "carrier/local_file.hpp"

namespace fs = std::filesystem;

namespace {

TEST(ByteRange, ReadsTheThreeFormsAndRefusesTheRest) {
    // A case holds the header, the file size, whether parsing succeeds, and the expected first
    // byte and length. The end in a header is inclusive.
    struct Case {
        const char* header;
        std::uint64_t size;
        bool ok;
        std::uint64_t first, length;
    };
    // "bytes=2-5" gives first 2 and length 4. The suffix "bytes=-3" on 10 bytes starts at 10-3=7.
    // A suffix longer than the file, -30, is cut to the whole file. An end past the file, 8-100,
    // is cut to byte 9, which gives length 2. Refused: a start at or past the size, an end before
    // the start, a zero suffix, several ranges, other units, non-digits, an empty file and a space
    // after '='.
    const Case cases[] = {
        {"bytes=0-9", 10, true, 0, 10},     {"bytes=2-5", 10, true, 2, 4},   {"bytes=5-", 10, true, 5, 5},
        {"bytes=-3", 10, true, 7, 3},       {"bytes=-30", 10, true, 0, 10},  {"bytes=8-100", 10, true, 8, 2},
        {"bytes=10-", 10, false, 0, 0},     {"bytes=5-2", 10, false, 0, 0},  {"bytes=-0", 10, false, 0, 0},
        {"bytes=0-1,4-5", 10, false, 0, 0}, {"items=0-1", 10, false, 0, 0},  {"bytes=a-b", 10, false, 0, 0},
        {"bytes=0-", 0, false, 0, 0},       {"bytes= 1-2", 10, false, 0, 0},
    };
    for (const auto& c : cases) {
        auto r = vr::parse_byte_range(c.header, c.size);
        // ASSERT rather than EXPECT, so a wrong presence stops before r is dereferenced.
        ASSERT_EQ(r.has_value(), c.ok) << c.header;
        if (r) {
            EXPECT_EQ(r->first, c.first) << c.header;
            EXPECT_EQ(r->length, c.length) << c.header;
        }
    }
}

// Each test gets a fresh temporary folder holding a ten-byte file whose name has a space and a
// non-ASCII letter. TearDown removes the folder and everything in it.
class LocalFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the six X's in place, so the pattern must be a writable array and not a
        // string literal.
        char pattern[] = "/tmp/vr-local-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        file_ = dir_ / "sound ü.mp3";
        // The temporary stream writes and closes at the end of the statement, so the file is
        // complete before any test reads it.
        std::ofstream(file_, std::ios::binary) << "0123456789";
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string encoded() const { return encoded(file_); }
    // Percent-encodes every byte that is not an ASCII letter or digit. Slashes are included, so
    // "/tmp" becomes "%2Ftmp", and each byte of a multi-byte character is encoded on its own.
    static std::string encoded(const fs::path& file) {
        std::string out;
        for (unsigned char c : file.string()) {
            // Four bytes: '%', two hex digits and the terminator.
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            // c is unsigned char, so bytes above 127 are valid arguments to isalnum.
            out += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : buf;
        }
        return out;
    }

    fs::path dir_;
    fs::path file_;
};

TEST_F(LocalFiles, ServesWholeFilesRangesAndRefusals) {
    // A null range pointer asks for the whole file.
    auto whole = vr::read_local_file(encoded(), nullptr);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, "0123456789");
    EXPECT_EQ(whole.headers["Content-Type"], "audio/mpeg");
    EXPECT_EQ(whole.headers["Accept-Ranges"], "bytes");

    const std::string range = "bytes=3-6";
    auto part = vr::read_local_file(encoded(), &range);
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, "3456");
    // Bytes 3 to 6 inclusive are the four bytes "3456" of the ten.
    EXPECT_EQ(part.headers["Content-Range"], "bytes 3-6/10");

    const std::string beyond = "bytes=20-";
    auto refused = vr::read_local_file(encoded(), &beyond);
    EXPECT_EQ(refused.status, 416);
    EXPECT_EQ(refused.headers["Content-Range"], "bytes */10");

    // Each of these must be 404: a path that does not exist, a relative path, an encoded NUL, a
    // NUL after the real file's name, and a NUL followed by "/.." and the file's own name. The
    // last entry is the folder itself, passed unencoded.
    for (const std::string& missing : {std::string("%2Fno%2Fsuch%2Ffile"), std::string("relative%2Fpath"),
                                       std::string("%2Ftmp%00x"), encoded() + "%00.mp3",
                                       encoded() + "%00%2F..%2F" + encoded().substr(encoded().rfind("%2F") + 3),
                                       (dir_.string())}) {
        EXPECT_EQ(vr::read_local_file(missing, nullptr).status, 404) << missing; // a folder is not a file
    }
}

// A huge file (sparse here) named by a project is never read whole: an
// open-ended range gets its first 16 MB, a request without a range is refused.
TEST_F(LocalFiles, HugeFilesAreServedInPartsOnly) {
    // A 600 MB sparse file: 600 << 20 = 629145600 bytes, taking almost no disk.
    const fs::path huge = dir_ / "huge.mp4";
    { std::ofstream(huge.string()); }
    fs::resize_file(huge, std::uint64_t(600) << 20);
    const std::string path = encoded(huge);
    const std::string open = "bytes=0-";
    auto part = vr::read_local_file(path, &open);
    EXPECT_EQ(part.status, 206);
    // 16 << 20 is 16777216 bytes, so the inclusive range ends at 16777215.
    EXPECT_EQ(part.body.size(), std::size_t(16) << 20);
    EXPECT_EQ(part.headers["Content-Range"], "bytes 0-16777215/629145600");
    auto whole = vr::read_local_file(path, nullptr);
    // A whole-file read of this size is refused with 413, and the text names the 512 MB limit.
    EXPECT_EQ(whole.status, 413);
    EXPECT_NE(whole.body.find("512 MB"), std::string::npos) << whole.body;
    // A stated range as large as the file is the whole file by another name.
    for (const std::string range : {"bytes=0-629145599", "bytes=-629145600"}) {
        // bytes=0-629145599 and bytes=-629145600 both cover all 629145600 bytes, so each is
        // treated as a whole read. The answer is a 413 with no Content-Range.
        auto answer = vr::read_local_file(path, &range);
        EXPECT_EQ(answer.status, 413) << range;
        EXPECT_EQ(answer.headers.count("Content-Range"), 0u) << range;
        EXPECT_NE(answer.body.find("512 MB"), std::string::npos) << range;
    }
}

// Parallel requests for large files take turns within the read budget instead
// of holding all their bodies at once; one that finds no room within the wait
// is answered 503. Small ranges do not wait for large reads.
TEST_F(LocalFiles, LargeReadsTakeTurnsWithinTheBudget) {
    const fs::path large = dir_ / "large.mov";
    { std::ofstream(large.string()); }
    fs::resize_file(large, std::uint64_t(24) << 20); // sparse: no room on the disk
    const std::string path = encoded(large);
    // A 40 MB budget with up to 20 s of waiting: one 24 MB body fits, two (48 MB) do not.
    vr::LocalReadBudget budget(std::uint64_t(40) << 20, std::chrono::seconds(20));

    // held counts the threads currently keeping a 24 MB answer, mostHeld the most at any moment,
    // and whole the full reads that succeeded.
    std::atomic<int> held{0}, mostHeld{0}, whole{0};
    std::vector<std::thread> readers;
    for (int k = 0; k < 6; ++k)
        readers.emplace_back([&] {
            vr::LocalFileAnswer answer = vr::read_local_file(path, nullptr, budget);
            // A thread counts itself only after read_local_file has returned, and keeps its answer
            // until the lambda ends. If the budget let two bodies overlap, held would reach 2.
            const int now = ++held;
            int seen = mostHeld.load();
            // Raises mostHeld to now unless another thread has already stored a larger value. On
            // failure compare_exchange_weak reloads seen, and the loop checks again.
            while (now > seen && !mostHeld.compare_exchange_weak(seen, now)) {}
            if (answer.status == 200 && answer.body.size() == (std::size_t(24) << 20)) ++whole;
            // Keeping the answer for 40 ms gives the other readers time to try to overlap with it.
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            --held;
        });
    for (auto& t : readers) t.join();
    EXPECT_EQ(whole.load(), 6);
    EXPECT_EQ(mostHeld.load(), 1); // 24 MB twice does not fit in 40 MB

    // A 100 ms wait, so a read with no room gives up quickly.
    vr::LocalReadBudget shortWait(std::uint64_t(40) << 20, std::chrono::milliseconds(100));
    vr::LocalFileAnswer first = vr::read_local_file(path, nullptr, shortWait);
    ASSERT_EQ(first.status, 200);
    // first is still alive and holds its 24 MB, so this 24 MB read finds no room within 100 ms.
    vr::LocalFileAnswer second = vr::read_local_file(path, nullptr, shortWait);
    EXPECT_EQ(second.status, 503);
    EXPECT_EQ(second.headers["Retry-After"], "5");
    EXPECT_FALSE(second.body.empty());
    const std::string small = "bytes=0-1023";
    // A 1 KB range is answered at once, even while first holds most of the budget.
    EXPECT_EQ(vr::read_local_file(path, &small, shortWait).status, 206);
    // Assigning an empty answer frees first's body and its share, so the next whole read fits
    // again.
    first = {};
    EXPECT_EQ(vr::read_local_file(path, nullptr, shortWait).status, 200);
}

TEST(ContentTypes, ModulesWorkersWasmAndTheRest) {
    // The type is chosen by the extension of the last path segment, ignoring case (".CSS"). ".mjs"
    // counts as JavaScript. "/dir.js/file" and a name with no extension fall back to
    // application/octet-stream.
    const std::pair<const char*, const char*> cases[] = {
        {"/index.html", "text/html; charset=utf-8"},
        {"/assets/index-x.js", "text/javascript; charset=utf-8"},
        {"/cesium/Workers/a.mjs", "text/javascript; charset=utf-8"},
        {"/a.CSS", "text/css; charset=utf-8"},
        {"/cesium/ThirdParty/draco_decoder.wasm", "application/wasm"},
        {"/cesium/Assets/x.json", "application/json"},
        {"/logo.png", "image/png"},
        {"/a.jpg", "image/jpeg"},
        {"/a.svg", "image/svg+xml"},
        {"/a.xml", "application/xml"},
        {"/a.glb", "model/gltf-binary"},
        {"/a.ktx2", "image/ktx2"},
        {"/a.woff2", "font/woff2"},
        {"/a.txt", "text/plain; charset=utf-8"},
        {"/a.unknown", "application/octet-stream"},
        {"/dir.js/file", "application/octet-stream"},
        {"/noextension", "application/octet-stream"},
    };
    for (const auto& [path, type] : cases) EXPECT_EQ(vr::content_type_for(path), type) << path;
}

} // namespace
