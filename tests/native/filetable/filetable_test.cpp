// The generated interface file table: exact lookup through the perfect hash,
// brotli streams that give back each file, and the script hash list. Checked
// on a small fixture folder with known hashes, and on the table that the
// program itself bundles.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "app/filetable.hpp"

namespace vr {
// Declared here so the tests can reach the table built from the fixture folder.
const FileTable& fixture_file_table(); // generated from fixture-dist
}

namespace fs = std::filesystem;

namespace {

const fs::path kFixtureDist = fs::path(VR_SOURCE_DIR) / "tests/native/filetable/fixture-dist";

// Reads the whole file in binary mode; a missing file gives an empty string.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every file under `dist` by its URL path.
std::set<std::string> keys_of(const fs::path& dist) {
    std::set<std::string> keys;
    for (const auto& item : fs::recursive_directory_iterator(dist)) {
        // Directories are skipped. For example, dist/nested dir/space name.json becomes "/nested
        // dir/space name.json", with forward slashes on every platform.
        if (item.is_regular_file()) keys.insert("/" + fs::relative(item.path(), dist).generic_string());
    }
    return keys;
}

void expect_every_file_found_and_intact(const vr::FileTable& table, const fs::path& dist) {
    const auto keys = keys_of(dist);
    // Comparing counts first catches extra table entries that the per-key loop would not notice.
    ASSERT_EQ(table.entries.size(), keys.size());
    for (const std::string& key : keys) {
        const vr::FileEntry* entry = table.find(key);
        ASSERT_NE(entry, nullptr) << key;
        EXPECT_EQ(entry->path, key);
        auto content = vr::decompress(*entry);
        ASSERT_TRUE(content.ok()) << key;
        // substr(1) drops the leading slash; otherwise operator/ would treat the key as an
        // absolute path and discard dist.
        EXPECT_TRUE(content.value() == read_file(dist / key.substr(1))) << key;
    }
}

void expect_one_hash_per_script(const vr::FileTable& table) {
    const auto scripts = std::count_if(table.entries.begin(), table.entries.end(), [](const vr::FileEntry& e) {
        // The size check keeps substr from throwing on paths shorter than three characters.
        return e.path.size() >= 3 && e.path.substr(e.path.size() - 3) == ".js";
    });
    EXPECT_EQ(table.script_hashes.size(), static_cast<std::size_t>(scripts));
    for (const auto& hash : table.script_hashes) {
        EXPECT_EQ(hash.kind, vr::HashKind::Script);
        // 53 = 8 for "'sha256-", plus 44 base64 characters for a 32-byte digest, plus the closing
        // quote.
        EXPECT_EQ(hash.text.size(), 53u) << hash.text;
        EXPECT_EQ(hash.text.substr(0, 8), "'sha256-");
        EXPECT_EQ(hash.text.back(), '\'');
    }
    EXPECT_TRUE(table.page_hashes.empty());
}

TEST(FixtureFileTable, FindsEveryFileAndGivesBackItsBytes) {
    expect_every_file_found_and_intact(vr::fixture_file_table(), kFixtureDist);
    // The empty file and a name with a blank survive too.
    ASSERT_NE(vr::fixture_file_table().find("/empty.txt"), nullptr);
    EXPECT_EQ(vr::decompress(*vr::fixture_file_table().find("/empty.txt")).value(), "");
    EXPECT_NE(vr::fixture_file_table().find("/nested dir/space name.json"), nullptr);
}

TEST(FixtureFileTable, RejectsEveryNearMiss) {
    const auto& table = vr::fixture_file_table();
    // The misses cover a missing slash, changed case, shorter and longer suffixes, trailing blank
    // or slash, a doubled slash, a query string, percent encoding, the root, and the empty key.
    for (const char* miss : {"index.html", "/Index.html", "/INDEX.HTML", "/index.htm", "/index.htmx", "/index.html ",
                             "/index.html/", "//index.html", "/assets/App.js", "/assets/app.j", "/assets/app.js?x",
                             "/assets/mixed.css", "/nested%20dir/space%20name.json", "/", "", "/missing.js"}) {
        EXPECT_EQ(table.find(miss), nullptr) << '"' << miss << '"';
    }
    // The view's length of 12 includes the embedded NUL, so the lookup must compare the full
    // length rather than stop at the NUL.
    EXPECT_EQ(table.find(std::string_view("/index.html\0", 12)), nullptr);
}

TEST(FixtureFileTable, HashesEachScriptOnceWithKnownDigests) {
    const auto& table = vr::fixture_file_table();
    expect_one_hash_per_script(table);
    std::set<std::string_view> hashes;
    for (const auto& h : table.script_hashes) hashes.insert(h.text);
    // Digests computed independently of the generator.
    EXPECT_EQ(hashes, (std::set<std::string_view>{"'sha256-M4VFWn2B944Yl46Hf4QBLtvyRxthNiDI3/AfFU5ex9Q='",
                                                  "'sha256-TZbN9melmC/Dlp8tbzaoTms+EYM9aDLFSI1WfDkLnt0='"}));
}

TEST(FileTableStreams, ACorruptOrShortStreamIsAnErrorNotGarbage) {
    const auto* good = vr::fixture_file_table().find("/index.html");
    ASSERT_NE(good, nullptr);
    vr::FileEntry cut = *good;
    // Halving the stream size truncates the compressed data, which must give an error rather than
    // partial content.
    cut.stream_size /= 2;
    EXPECT_FALSE(vr::decompress(cut).ok());

    const unsigned char junk[] = {0xff, 0xfe, 0x00, 0x12, 0x34, 0x56};
    // Six arbitrary bytes stand in for a brotli stream that should decode to 10 bytes.
    vr::FileEntry garbage{"/x", junk, sizeof junk, 10};
    EXPECT_FALSE(vr::decompress(garbage).ok());

    vr::FileEntry wrong_size = *good;
    // A stream that decodes correctly but to a length other than content_size must still fail.
    wrong_size.content_size += 1;
    EXPECT_FALSE(vr::decompress(wrong_size).ok());
}

TEST(BundledFileTable, HoldsTheInterfaceBuildWhole) {
    const auto& table = vr::bundled_file_table();
    expect_every_file_found_and_intact(table, VR_FILE_TABLE_DIST);
    expect_one_hash_per_script(table);
    ASSERT_NE(table.find("/index.html"), nullptr);
    for (const char* miss : {"index.html", "/Index.html", "/index.htm", "/"}) EXPECT_EQ(table.find(miss), nullptr) << miss;
    // Every key with one byte changed misses.
    for (const auto& entry : table.entries) {
        std::string changed(entry.path);
        // Flipping the lowest bit of the last byte turns, for example, ".html" into ".htmm".
        changed.back() = static_cast<char>(changed.back() ^ 0x01);
        // A hit is allowed only when the changed key is itself another real entry.
        if (table.find(changed)) EXPECT_NE(table.find(changed)->path, entry.path) << changed;
    }
}

} // namespace
