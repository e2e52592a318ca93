/*
 * Tests small file services. path_exists is false for an empty path, a missing one, a broken link
 * or a path below a file. read_text_file returns the bytes as stored, or an error text carrying
 * the system error number. read_file_range reads a byte range from regular files only.
 * reveal_export_path runs whatever xdg-open comes first on PATH with a folder: the folder itself,
 * or the one holding a file, even a deleted file. Each test works in its own ScratchDir, and
 * ScopedEnv restores PATH when the test ends.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "scratch.hpp"
#include "storage/commands.hpp"
#include "storage/file_io.hpp"

namespace fs = std::filesystem;
using namespace vr::storage;
using vr::test::read_file;
using vr::test::ScopedEnv;
using vr::test::ScratchDir;
using vr::test::write_file;

TEST(PathExists, FilesFoldersAndFailures) {
    ScratchDir work;
    write_file(work / "f.txt", "x");
    // The link's target does not exist, so a link that is not followed to a real entry counts as
    // missing.
    fs::create_symlink(work / "nowhere", work / "broken");
    struct Case { std::string path; bool exists; };
    const Case cases[] = {
        {(work / "f.txt").string(), true}, {work.path().string(), true}, {"", false},
        {(work / "missing").string(), false}, {(work / "broken").string(), false},
        {(work / "f.txt/below").string(), false},
    };
    // A path below a regular file answers false rather than failing.
    for (const auto& c : cases) EXPECT_EQ(path_exists(c.path), c.exists) << c.path;
}

TEST(ReadTextFile, WholeTextOrTheSystemError) {
    ScratchDir work;
    // The byte-order mark and CRLF are expected back untouched, with neither stripped nor
    // converted.
    write_file(work / "bom.txt", "\xEF\xBB\xBFline\r\n");
    // A lone \xE9 byte is not valid UTF-8, so reading this file must fail.
    write_file(work / "latin1.txt", "caf\xE9");
    EXPECT_EQ(read_text_file((work / "bom.txt").string()).value(), "\xEF\xBB\xBFline\r\n");
    struct Case { std::string path, error; };
    const Case cases[] = {
        {(work / "latin1.txt").string(), "stream did not contain valid UTF-8"},
        {(work / "missing.txt").string(), "No such file or directory (os error 2)"},
        {work.path().string(), "Is a directory (os error 21)"},
    };
    for (const auto& c : cases) {
        auto r = read_text_file(c.path);
        ASSERT_FALSE(r.ok()) << c.path;
        EXPECT_EQ(r.error(), c.error) << c.path;
    }
}

// A range of a file, read through one descriptor: a pipe, a device or a
// folder is refused at once, and a file shorter than the range is an error.
TEST(ReadFileRange, ReadsTheRangeOfARegularFileOnly) {
    ScratchDir work;
    write_file(work / "f.bin", "0123456789");
    ASSERT_EQ(::mkfifo((work / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(read_file_range(work / "f.bin", 3, 4).value(), "3456");
    // A zero-length range at offset 0 gives an empty string, not an error.
    EXPECT_EQ(read_file_range(work / "f.bin", 0, 0).value(), "");
    struct Case { fs::path path; std::uint64_t first, length; std::string error; };
    // f.bin holds 10 bytes, so the range from 8 of length 4 needs bytes up to 12 and runs past the
    // end; /dev/zero is a device, not a regular file.
    const Case cases[] = {
        {work / "pipe", 0, 4, "Not a regular file"},
        {"/dev/zero", 0, 4, "Not a regular file"},
        {work.path(), 0, 4, "Is a directory"},
        {work / "missing", 0, 4, "No such file or directory"},
        {work / "f.bin", 8, 4, "ends before the range"},
    };
    for (const auto& c : cases) {
        auto r = read_file_range(c.path, c.first, c.length);
        ASSERT_FALSE(r.ok()) << c.path;
        // Only a substring is checked, since the full error text may add more around it.
        EXPECT_NE(r.error().find(c.error), std::string::npos) << c.path << ": " << r.error();
    }
}

TEST(RevealExportPath, OpensTheFolderNeverTheFile) {
    ScratchDir work;
    // A stand-in opener on PATH records what it was asked to open.
    fs::path bin = work / "bin";
    fs::path log = work / "opened.txt";
    // The script appends each argument it gets on its own line, so the log holds one line per
    // opening.
    write_file(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + log.string() + "'\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    ScopedEnv path("PATH", bin.string() + ":" + std::getenv("PATH"));
    write_file(work / "out/film.mp4", "video");
    fs::create_directories(work / "out/frames-png-sequence");
    fs::create_directories(work / "cwd/-x");
    fs::path oldCwd = fs::current_path();
    // Relative cases resolve against this folder; the old working folder is restored before the
    // log is checked.
    fs::current_path(work / "cwd");
    // deleted.mp4 does not exist, yet its folder is still expected to open.
    const std::string cases[] = {(work / "out/film.mp4").string(), (work / "out/frames-png-sequence").string(),
                                 (work / "out/deleted.mp4").string(), "-x", "http:/host/film.mp4"};
    for (const auto& p : cases) EXPECT_TRUE(reveal_export_path(p).ok()) << p;
    fs::current_path(oldCwd);
    // Relative paths go as absolute ones, never as an option or an address.
    std::string expected = (work / "out").string() + "\n" + (work / "out/frames-png-sequence").string() + "\n" +
                           (work / "out").string() + "\n" + (work / "cwd/-x").string() + "\n" +
                           (work / "cwd/http:/host").string() + "\n";
    // The openers run detached, so they may finish in any order.
    auto sorted_lines = [](std::string text) {
        std::vector<std::string> lines;
        for (std::size_t nl; (nl = text.find('\n')) != std::string::npos; text.erase(0, nl + 1))
            lines.push_back(text.substr(0, nl));
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    // Waits at most 100 × 20 ms = 2 s for the detached openers to write.
    for (int i = 0; i < 100 && sorted_lines(read_file(log)) != sorted_lines(expected); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(sorted_lines(read_file(log)), sorted_lines(expected));
}

TEST(RevealExportPath, AMissingOpenerIsAnError) {
    ScratchDir work;
    // PATH holds only the empty scratch folder, so xdg-open cannot be found and the error is
    // ENOENT.
    ScopedEnv path("PATH", work.path().string());
    auto r = reveal_export_path("/tmp/x.mp4");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
}
