/*
 * Tests list_project_files with HOME pointed at a scratch folder. The first call creates
 * Documents/Vistaroam/Projects under HOME. The listing holds the entries directly inside it whose
 * names end in lowercase ".skyloom", newest first. Each entry carries a thumbnail data URL when
 * one can be had. A second test checks that a projects folder that cannot be made fails with the
 * OS error text.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "scratch.hpp"
#include "storage/app_root.hpp"
#include "storage/base64.hpp"
#include "storage/commands.hpp"

namespace fs = std::filesystem;
using namespace vr::storage;
using vr::test::ScopedEnv;
using vr::test::ScratchDir;
using vr::test::write_file;

namespace {
// Stamps both access and modification time with secs; AT_SYMLINK_NOFOLLOW stamps a link itself
// rather than its target.
void set_mtime(const fs::path& p, time_t secs) {
    struct timespec times[2] = {{secs, 0}, {secs, 0}};
    ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Names in the raw order readdir returns them, "." and ".." included, so ties can be checked
// against the directory's own order without guessing it.
std::vector<std::string> readdir_order(const fs::path& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    while (dirent* e = ::readdir(dir)) names.push_back(e->d_name);
    ::closedir(dir);
    return names;
}
} // namespace

TEST(ListProjectFiles, NewestFirstWithThumbnails) {
    ScratchDir home;
    ScopedEnv env("HOME", home.path().string());
    fs::path projects = home / "Documents/Vistaroam/Projects";

    // Before any project exists the listing succeeds empty rather than failing on a missing
    // folder.
    auto empty = list_project_files();
    ASSERT_TRUE(empty.ok()) << empty.error();
    EXPECT_TRUE(empty.value().empty());
    EXPECT_TRUE(fs::is_directory(projects)); // created by the first call

    time_t now = ::time(nullptr);
    write_file(projects / "hour.skyloom", R"({"thumbnailPath": "hour.assets/preview/thumbnail.png"})");
    write_file(projects / "hour.assets/preview/thumbnail.png", "PNG");
    write_file(projects / "minute.skyloom", R"({"thumbnailDataUrl": "data:image/jpeg;base64,AAAA"})");
    write_file(projects / "damaged.skyloom", "{not json");
    write_file(projects / "missing-thumb.skyloom", R"({"thumbnailPath": "nowhere.png"})");
    write_file(projects / "old.skyloom", "{}");
    fs::create_directory(projects / "folder.skyloom");
    write_file(projects / "x.SKYLOOM", "{}");
    write_file(projects / "x.skyloom.bak", "{}");
    write_file(projects / "sub/deep.skyloom", "{}");
    // damaged, missing-thumb and folder share one second (now - 7200), so only the directory order
    // can rank them.
    set_mtime(projects / "hour.skyloom", now - 3600);
    set_mtime(projects / "minute.skyloom", now - 60);
    set_mtime(projects / "damaged.skyloom", now - 7200);
    set_mtime(projects / "missing-thumb.skyloom", now - 7200);
    set_mtime(projects / "folder.skyloom", now - 7200);
    set_mtime(projects / "old.skyloom", -5); // before 1970

    auto listed = list_project_files();
    ASSERT_TRUE(listed.ok()) << listed.error();
    const auto& e = listed.value();
    // x.SKYLOOM, x.skyloom.bak and sub/deep.skyloom are left out, while the directory
    // folder.skyloom is counted.
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[0].fileName, "minute.skyloom");
    EXPECT_EQ(e[0].modified, std::uint64_t(now - 60));
    EXPECT_EQ(e[0].thumbnailDataUrl, "data:image/jpeg;base64,AAAA");
    EXPECT_EQ(e[1].fileName, "hour.skyloom");
    EXPECT_EQ(e[1].path, (projects / "hour.skyloom").string());
    // thumbnailPath is taken relative to the projects folder, and the file's bytes become a PNG
    // data URL.
    EXPECT_EQ(e[1].thumbnailDataUrl, make_data_url("image/png", "PNG"));
    // Three entries of one second keep the listing's order.
    std::vector<std::string> sameSecond;
    for (const auto& name : readdir_order(projects))
        if (name == "damaged.skyloom" || name == "missing-thumb.skyloom" || name == "folder.skyloom")
            sameSecond.push_back(name);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(e[2 + k].fileName, sameSecond[k]);
        // Bad JSON, a thumbnail path that names no file, and a directory each give no thumbnail
        // instead of failing the listing.
        EXPECT_EQ(e[2 + k].thumbnailDataUrl, std::nullopt) << e[2 + k].fileName;
    }
    EXPECT_EQ(e[5].fileName, "old.skyloom");
    // A time before 1970 (-5) is reported as 0.
    EXPECT_EQ(e[5].modified, 0u);
}

// A plain file where the Vistaroam folder belongs makes the creation fail with ENOTDIR, errno 20.
TEST(ListProjectFiles, AFolderThatCannotBeMadeFails) {
    ScratchDir home;
    write_file(home / "Documents/Vistaroam", "a file");
    ScopedEnv env("HOME", home.path().string());
    auto listed = list_project_files();
    ASSERT_FALSE(listed.ok());
    EXPECT_EQ(listed.error(), "Not a directory (os error 20)");
}
