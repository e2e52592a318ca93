/*
 * Tests for how project and asset file names, folders and labels are derived from user text and
 * from the file system. Each test that touches disk works in its own ScratchDir, so name searches
 * start from an empty folder. The app root tests share process-wide state, the working directory
 * and the root override, which the fixture puts back after each test.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "scratch.hpp"
#include "storage/app_root.hpp"
#include "storage/error_text.hpp"
#include "storage/file_names.hpp"

namespace fs = std::filesystem;
using namespace vr::storage;
using vr::test::ScopedEnv;
using vr::test::ScratchDir;
using vr::test::write_file;

// Symbols and separators become single dashes and leading or trailing dashes are trimmed. So "..."
// becomes "---", trims to nothing and falls back to the default stem, while underscores count as
// name characters and stay.
TEST(SanitizeFileStem, MapsTrimsAndFallsBack) {
    struct Case { std::string in, out; };
    const Case cases[] = {
        {"My Flight: Alps/2024", "My Flight- Alps-2024"},
        {"-- Alps --", " Alps "},          // white space is trimmed before the dashes
        {"...", "Untitled Earth Project"},
        {"***", "Untitled Earth Project"},
        {"", "Untitled Earth Project"},
        {"a/b\\c:d", "a-b-c-d"},
        {"_x_", "_x_"},
        {"\tAlps\t", "Alps"},
        {"\xE5\x8C\x97\xE4\xBA\xAC \xE4\xB8\x8A\xE6\xB5\xB7", "\xE5\x8C\x97\xE4\xBA\xAC \xE4\xB8\x8A\xE6\xB5\xB7"},
        {"Z\xC3\xBCrich\xC2\xB2", "Z\xC3\xBCrich\xC2\xB2"}, // letters and a superscript digit stay
        {"a..b", "a--b"},                                    // runs are not collapsed
        {"x\xFFy", "x-y"},                                   // an invalid byte is not a character
        {"Caf\xC3\xA9 \xE2\x82\xAC", "Caf\xC3\xA9 "},        // a symbol becomes a dash; the space before it stays
    };
    for (const auto& c : cases) EXPECT_EQ(sanitize_file_stem(c.in), c.out) << c.in;
}

// Matching is exact and case-sensitive, so "Image" and the empty kind fall through to the vectors
// folder like any unknown kind.
TEST(AssetKindFolder, KnownKindsAndEverythingElse) {
    EXPECT_EQ(asset_kind_folder("audio"), "audio");
    EXPECT_EQ(asset_kind_folder("image"), "images");
    EXPECT_EQ(asset_kind_folder("model"), "models");
    for (const char* other : {"geojson", "kml", "gpx", "shp", "", "Image", "video"})
        EXPECT_EQ(asset_kind_folder(other), "vectors") << other;
}

// The folder sits beside the project file and is named from its sanitised stem. "#1" loses its
// dash-mapped '#'. ".skyloom" is itself the stem, whose dot becomes a trimmed dash, leaving
// "skyloom". A stem of only the invalid byte sanitises to nothing and falls back to "project", not
// to the file-stem default.
TEST(ProjectAssetsDir, BesideTheFileUnderTheSanitisedStem) {
    EXPECT_EQ(project_assets_dir("/w/Alps flight.skyloom").value(), fs::path("/w/Alps flight.assets"));
    EXPECT_EQ(project_assets_dir("/w/#1.skyloom").value(), fs::path("/w/1.assets"));
    EXPECT_EQ(project_assets_dir("bare.skyloom").value(), fs::path("bare.assets"));
    EXPECT_EQ(project_assets_dir("/w/.skyloom").value(), fs::path("/w/skyloom.assets"));
    EXPECT_EQ(project_assets_dir("/w/\xFF.skyloom").value(), fs::path("/w/project.assets"));
    // Neither "/" nor "" has a parent folder to put the assets beside, so both are refused with
    // the same message.
    for (const char* none : {"/", ""}) {
        auto r = project_assets_dir(none);
        ASSERT_FALSE(r.ok()) << none;
        EXPECT_EQ(r.error(), "Project path has no parent directory");
    }
}

// Candidates are tried in order: the bare name first, then "-2", "-3" and so on, taking the first
// that does not exist. A taken "a-3.png" alone does not matter while "a.png" is free. Once "a.png"
// and "a-2.png" are taken too, the search skips past "a-3.png" to "a-4.png".
TEST(AllocateUniqueFileName, FirstFreeCandidate) {
    ScratchDir dir;
    EXPECT_EQ(allocate_unique_file_name(dir.path(), "a", "png").value(), dir / "a.png");
    write_file(dir / "a-3.png", "x");
    EXPECT_EQ(allocate_unique_file_name(dir.path(), "a", "png").value(), dir / "a.png");
    write_file(dir / "a.png", "x");
    write_file(dir / "a-2.png", "x");
    EXPECT_EQ(allocate_unique_file_name(dir.path(), "a", "png").value(), dir / "a-4.png");
    fs::create_directory(dir / "b.txt"); // a folder takes the name too
    EXPECT_EQ(allocate_unique_file_name(dir.path(), "b", "txt").value(), dir / "b-2.txt");
}

// The search ends at suffix 9999: with the bare name and every suffix from 2 to 9999 taken, it
// fails instead of trying 10000.
TEST(AllocateUniqueFileName, FailsWhenAllNamesAreTaken) {
    ScratchDir dir;
    write_file(dir / "c.x", "");
    for (int n = 2; n <= 9999; ++n) write_file(dir / ("c-" + std::to_string(n) + ".x"), "");
    auto r = allocate_unique_file_name(dir.path(), "c", "x");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Could not allocate a unique asset file name");
}

// Project names count up as " (n)" and, after " (9999)", switch to "-<digits>.skyloom" built from
// the clock.
TEST(UniqueProjectPath, NumbersInParenthesesThenMilliseconds) {
    ScratchDir dir;
    EXPECT_EQ(unique_project_path(dir.path(), "My Flight: Alps"), dir / "My Flight- Alps.skyloom");
    write_file(dir / "Untitled.skyloom", "");
    write_file(dir / "Untitled (2).skyloom", "");
    EXPECT_EQ(unique_project_path(dir.path(), "Untitled"), dir / "Untitled (3).skyloom");
    for (int n = 3; n <= 9999; ++n) write_file(dir / ("Untitled (" + std::to_string(n) + ").skyloom"), "");
    auto fallback = unique_project_path(dir.path(), "Untitled").filename().string();
    ASSERT_EQ(fallback.rfind("Untitled-", 0), 0u) << fallback;
    // 9 is the length of "Untitled-" and 8 is the length of ".skyloom", so this takes just the
    // digits between them.
    auto digits = fallback.substr(9, fallback.size() - 9 - 8);
    EXPECT_GE(digits.size(), 13u) << fallback; // milliseconds, not seconds
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << fallback;
}

// The extension is matched case-insensitively and rewritten in lowercase. Only the last dotted
// part counts: "a.b.c" keeps "a.b". "/.skyloom" is a bare stem with no extension, so one is
// appended. "/" and "" come back unchanged.
TEST(EnsureProjectExtension, ReplacesOrAppends) {
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"/p/x.skyloom", "/p/x.skyloom"}, {"/p/x.Skyloom", "/p/x.skyloom"}, {"/p/Alps.SKYLOOM", "/p/Alps.skyloom"},
        {"/p/Alps.old", "/p/Alps.skyloom"}, {"/p/Alps", "/p/Alps.skyloom"}, {"/p/.skyloom", "/p/.skyloom.skyloom"},
        {"/p/a.b.c", "/p/a.b.skyloom"}, {"/", "/"}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ensure_project_extension(c.in), fs::path(c.out)) << c.in;
}

// Bytes stay below 1024, and KB values are whole numbers rounded half to even: 1536 is 1.5 KB and
// gives 2, while 2560 is 2.5 KB and also gives 2. 1048575 is just under 1 MiB, so it stays "1024
// KB". MB keeps one decimal, so 1310720 (1.25 MB) gives "1.2". There is no larger unit.
TEST(FormatSizeLabel, UnitsAndRounding) {
    struct Case { std::uint64_t n; const char* label; };
    const Case cases[] = {
        {0, "0 B"}, {1023, "1023 B"}, {1024, "1 KB"}, {1536, "2 KB"}, {2560, "2 KB"},
        {1048575, "1024 KB"}, {1048576, "1.0 MB"}, {1310720, "1.2 MB"}, {2147483648ull, "2048.0 MB"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_size_label(c.n), c.label) << c.n;
}

// The two-second margin allows for the clock ticking over between the two reads.
TEST(UnixTimeSecs, MatchesTheSystemClock) {
    auto before = static_cast<std::uint64_t>(::time(nullptr));
    auto now = unix_time_secs();
    ASSERT_TRUE(now.ok());
    EXPECT_GE(now.value(), before);
    EXPECT_LE(now.value(), before + 2);
}

// The OS message is followed by the errno number. A lone bad byte and a cut-off multi-byte tail
// each become one replacement character.
TEST(ErrorText, SystemMessageWithCode) {
    EXPECT_EQ(errno_to_string(ENOENT), "No such file or directory (os error 2)");
    EXPECT_EQ(utf8_lossy("a\xFF" "b\xE2\x82"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
    EXPECT_EQ(path_text("/x/\xC3\xA9"), "/x/\xC3\xA9");
}

// The working directory and the root override are process-wide, so both are restored to keep later
// tests independent.
class AppRootTest : public ::testing::Test {
protected:
    void SetUp() override { old_ = fs::current_path(); }
    void TearDown() override {
        fs::current_path(old_);
        set_app_root_override(std::nullopt);
    }
    fs::path old_;
};

// Only a folder named exactly "src" sends the root to its parent: "Src" is itself the root. The
// root is canonicalised, but an override is returned as given.
TEST_F(AppRootTest, SourceFolderGivesItsParent) {
    ScratchDir dir;
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "Src");
    fs::current_path(dir / "src");
    EXPECT_EQ(resolve_app_root().value(), fs::canonical(dir.path()));
    fs::current_path(dir / "Src");
    EXPECT_EQ(resolve_app_root().value(), fs::canonical(dir / "Src"));
    EXPECT_EQ(exports_dir().value(), fs::canonical(dir / "Src") / "exports");
    set_app_root_override(dir / "elsewhere");
    EXPECT_EQ(resolve_app_root().value(), dir / "elsewhere");
}

// The folder is HOME plus a fixed Documents subpath, and it becomes relative when HOME is empty.
// Only an unset HOME falls back to "projects" under the app root.
TEST_F(AppRootTest, DefaultProjectsDirFollowsHome) {
    ScratchDir dir;
    {
        ScopedEnv home("HOME", dir.path().string());
        EXPECT_EQ(default_projects_dir().value(), dir / "Documents" / "Vistaroam" / "Projects");
        EXPECT_FALSE(fs::exists(dir / "Documents")); // nothing is created
    }
    {
        ScopedEnv home("HOME", std::string());
        EXPECT_EQ(default_projects_dir().value(), fs::path("Documents/Vistaroam/Projects"));
    }
    {
        ScopedEnv home("HOME", std::nullopt);
        set_app_root_override(dir.path());
        EXPECT_EQ(default_projects_dir().value(), dir / "projects");
    }
}
