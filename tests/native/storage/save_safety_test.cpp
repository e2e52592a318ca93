// Where a save writes and what stops it: only into real folders beneath the
// project folder; at one moment, so that a save that dies at any step, or two
// windows saving one project, leave one version whole; under any name a
// folder can hold, and never two files of one save under names a volume
// takes for one.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "project_versions.hpp"
#include "scratch.hpp"
#include "storage/base64.hpp"
#include "storage/commands.hpp"
#include "storage/save_record.hpp"
#include "storage/project_save.hpp"
#include "storage/save_staging.hpp"

namespace fs = std::filesystem;
using namespace vr::storage;
using vr::Json;
using vr::test::read_file;
using vr::test::ScopedEnv;
using vr::test::ScratchDir;
using vr::test::sparse_file;
using vr::test::tree_of;
using vr::test::write_file;

namespace {

// Staged files left under `folder`, and the save records left in the
// program's state under `home`.
std::vector<std::string> leftovers(const fs::path& folder, const fs::path& home) {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (is_staged_file_name(entry.path().filename().string())) out.push_back(entry.path().string());
    for (auto& record : vr::test::save_records_under(home)) out.push_back(std::move(record));
    return out;
}

Json parse(const vr::Outcome<vr::ProjectFile>& answer) { return vr::test::opened_document(answer); }

class SaveSafety : public ::testing::Test {
protected:
    ScratchDir home;
    ScopedEnv env{"HOME", home.path().string()};
    ScratchDir work;
    fs::path project = work / "Tour.skyloom";

    vr::Outcome<vr::ProjectFile> save(Json document) {
        return save_project_file({project.string(), "Tour", std::move(document)});
    }

    static Json version(const std::string& tag) { return vr::test::project_version("Tour", tag); }
    std::string opened_version() { return vr::test::opened_version(project); }
};

// A folder the save writes into that is a link leading outside the project
// folder refuses the save, naming it, and nothing is written on either side;
// a link that stays inside is followed.
TEST_F(SaveSafety, AFolderLinkedOutsideTheProjectRefusesTheSave) {
    ScratchDir outside;
    fs::create_directories(work / "Tour.assets");
    const Json evil = {{"assets", Json::array({{{"kind", "image"}, {"name", "evil.desktop"}, {"sourceDataUrl", make_data_url("application/octet-stream", "x")}}})}};
    const struct {
        fs::path link;
        fs::path shown;
    } cases[] = {
        {work / "Tour.assets/images", work / "Tour.assets/images"},
        {work / "Tour.assets", work / "Tour.assets"},
    };
    for (const auto& c : cases) {
        fs::remove_all(work / "Tour.assets");
        fs::create_directories(c.link.parent_path());
        fs::create_directory_symlink(outside.path(), c.link);
        const auto inside = tree_of(work.path());
        auto refused = save(evil);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error(), "Cannot save into " + c.shown.string() + ": it is a link leading outside the project folder");
        EXPECT_EQ(tree_of(outside.path()), std::vector<std::string>{});
        EXPECT_EQ(tree_of(work.path()), inside);
        fs::remove(c.link);
    }

    // A project writes only inside its own assets folder: a link to a
    // folder beside it, another project's included, refuses too.
    for (const char* sibling : {"shared", "Alps.assets/images"}) {
        fs::remove_all(work / "Tour.assets");
        fs::create_directories(work / sibling);
        fs::create_directories(work / "Tour.assets");
        fs::create_directory_symlink(fs::path("..") / sibling, work / "Tour.assets/images");
        const auto before = tree_of(work.path());
        auto refused = save(evil);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error(), "Cannot save into " + (work / "Tour.assets/images").string() +
                                       ": it is a link leading outside the project's assets folder");
        EXPECT_EQ(tree_of(work.path()), before) << sibling;
    }

    // A link that stays inside the assets folder is followed.
    fs::remove_all(work / "Tour.assets");
    fs::create_directories(work / "Tour.assets/pictures");
    fs::create_directory_symlink("pictures", work / "Tour.assets/images");
    auto saved = save(evil);
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(read_file(work / "Tour.assets/pictures/evil.desktop"), "x");
}

// A place that is a folder, the project file's own or an asset's kept in
// place, refuses the save before anything changes.
TEST_F(SaveSafety, APlaceThatIsAFolderRefusesTheSaveBeforeAnythingChanges) {
    ASSERT_TRUE(save(version("old")).ok());
    fs::remove(work / "Tour.assets/vectors/roads.geojson");
    fs::create_directories(work / "Tour.assets/vectors/roads.geojson");
    auto before = tree_of(work.path());
    auto refused = save(version("new"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "Cannot save to " + (work / "Tour.assets/vectors/roads.geojson").string() + ": it is a folder");
    EXPECT_EQ(tree_of(work.path()), before);

    fs::create_directories(work / "Folder.skyloom");
    before = tree_of(work.path());
    auto folder = save_project_file({(work / "Folder.skyloom").string(), "Folder", version("new")});
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error(), "Cannot save to " + (work / "Folder.skyloom").string() + ": it is a folder");
    EXPECT_EQ(tree_of(work.path()), before);
}

// A save that dies at any step of its commit leaves the previous version or
// the new one whole, and the next open removes what it staged and kept.
TEST_F(SaveSafety, ASaveKilledAtAnyStepLeavesOneVersionWhole) {
    const std::pair<std::string, int> stops[] = {{"staged", 1}, {"recorded", 1}, {"kept", 1}, {"placed", 1},
                                                 {"placed", 2}, {"placed", 3}, {"committed", 1}};
    std::vector<std::string> versions;
    for (const auto& [stop, count] : stops) {
        ASSERT_TRUE(save(version("old")).ok());
        ASSERT_EQ(opened_version(), "old");
        pid_t child = ::fork();
        if (child == 0) {
            static std::string wanted;
            static int left;
            wanted = stop;
            left = count;
            set_commit_step_hook([](std::string_view step) {
                if (step == wanted && --left == 0) ::_exit(42);
            });
            (void)save(version("new"));
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_EQ(WEXITSTATUS(status), 42) << stop << " " << count << " was not reached";
        EXPECT_FALSE(leftovers(work.path(), home.path()).empty()) << stop;
        const std::string opened = opened_version();
        EXPECT_TRUE(opened == "old" || opened == "new") << stop << " " << count << ": " << opened;
        versions.push_back(opened);
        EXPECT_EQ(leftovers(work.path(), home.path()), std::vector<std::string>{}) << stop;
        ASSERT_TRUE(save(version("new")).ok());
        EXPECT_EQ(opened_version(), "new");
    }
    // Up to the project file's rename the previous version stands; after it, the new one.
    EXPECT_EQ(versions, (std::vector<std::string>{"old", "old", "old", "old", "old", "old", "new"}));
}

// Two programs saving one project at once take turns: it always opens as
// one of the two versions, whole.
TEST_F(SaveSafety, TwoProgramsSavingOneProjectTakeTurns) {
    ASSERT_TRUE(save(version("first")).ok());
    for (int round = 0; round < 4; ++round) {
        pid_t children[2];
        for (int k = 0; k < 2; ++k) {
            children[k] = ::fork();
            if (children[k] == 0) {
                bool ok = true;
                for (int n = 0; n < 5; ++n) ok = save(version(k ? "second" : "third")).ok() && ok;
                ::_exit(ok ? 0 : 1);
            }
        }
        for (pid_t child : children) {
            int status = 0;
            ::waitpid(child, &status, 0);
            EXPECT_EQ(WEXITSTATUS(status), 0);
        }
        const std::string opened = opened_version();
        EXPECT_TRUE(opened == "second" || opened == "third") << opened;
        EXPECT_EQ(leftovers(work.path(), home.path()), std::vector<std::string>{});
    }
}

// Any name a folder holds saves: the longest a file name can be, and one of
// 80 Chinese characters (240 bytes).
TEST_F(SaveSafety, LongNamesSaveAndReopen) {
    const std::string chinese = [] {
        std::string s;
        for (int k = 0; k < 80; ++k) s += "路";
        return s;
    }();
    const std::string longest(255 - std::string_view(".geojson").size(), 'n');
    for (const std::string& stem : {chinese, longest}) {
        auto saved = save({{"assets", Json::array({{{"kind", "geojson"}, {"name", stem + ".geojson"}, {"sourceText", "text"}}})}});
        ASSERT_TRUE(saved.ok()) << saved.error();
        const fs::path file = parse(saved)["assets"][0]["sourcePath"].get<std::string>();
        EXPECT_EQ(file.filename().string(), stem + ".geojson");
        auto resaved = save(parse(saved));
        ASSERT_TRUE(resaved.ok()) << resaved.error();
        auto reopened = open_project_file(project.string());
        ASSERT_TRUE(reopened.ok()) << reopened.error();
        EXPECT_EQ(parse(reopened)["assets"][0]["sourceText"], "text");
        EXPECT_EQ(parse(reopened)["assets"][0]["sourcePath"], file.string());
    }
}

// Two files of one save never share a name that a case-insensitive volume
// takes for one: new files, and a file kept in place after another.
TEST_F(SaveSafety, NamesThatDifferOnlyByCaseGetTwoFiles) {
    write_file(work / "Tour.assets/vectors/Lakes.geojson", "old Lakes");
    const Json document = {
        {"assets", Json::array({{{"kind", "geojson"}, {"name", "Roads.geojson"}, {"sourceText", "Roads"}},
                                {{"kind", "geojson"}, {"name", "roads.geojson"}, {"sourceText", "roads"}},
                                {{"kind", "geojson"}, {"name", "Lakes.geojson"}, {"sourcePath", "Tour.assets/vectors/Lakes.geojson"}, {"sourceText", "Lakes"}},
                                {{"kind", "geojson"}, {"name", "lakes.geojson"}, {"sourcePath", "Tour.assets/vectors/LAKES.geojson"}, {"sourceText", "lakes"}}})}};
    auto saved = save(document);
    ASSERT_TRUE(saved.ok()) << saved.error();
    std::vector<std::string> names;
    const Json answer = parse(saved);
    for (const auto& asset : answer["assets"]) {
        const fs::path file = asset["sourcePath"].get<std::string>();
        names.push_back(file.filename().string());
        EXPECT_EQ(read_file(file), asset["sourceText"]);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Roads.geojson", "roads-2.geojson", "Lakes.geojson", "lakes-2.geojson"}));
}

// A path that is one of the staging's own hidden names is never a place
// to keep a file: the next save or open would take it for a dead save's.
TEST_F(SaveSafety, AnAssetAtAStagingNameIsWrittenUnderANewName) {
    auto saved = save({{"assets", Json::array({{{"kind", "geojson"}, {"name", "hidden.geojson"},
                                                {"sourcePath", "Tour.assets/vectors/.vrs-0123456789ab"}, {"sourceText", "kept"}}})}});
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(parse(saved)["assets"][0]["sourcePath"], (work / "Tour.assets/vectors/hidden.geojson").string());
    auto reopened = open_project_file(project.string());
    ASSERT_TRUE(reopened.ok()) << reopened.error();
    EXPECT_EQ(parse(reopened)["assets"][0]["sourceText"], "kept");
}

// A source that is not a regular file is refused while planning, with its
// own text, and nothing is written.
TEST_F(SaveSafety, ACopyFromAFifoIsRefusedWithItsOwnText) {
    fs::create_directories(work / "outside");
    ASSERT_EQ(::mkfifo((work / "outside/pipe.mp3").c_str(), 0600), 0);
    const auto before = tree_of(work.path());
    auto refused = save({{"assets", Json::array({{{"kind", "audio"}, {"sourcePath", (work / "outside/pipe.mp3").string()}}})}});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "Asset source " + (work / "outside/pipe.mp3").string() +
                                   " cannot be copied: Not a regular file: a device, a pipe or a socket is not read");
    EXPECT_EQ(tree_of(work.path()), before);
}

// A refused save into folders it had to make removes them again.
TEST_F(SaveSafety, ARefusedSaveRemovesTheFoldersItMade) {
    const fs::path deep = work / "new/deeper/Tour.skyloom";
    auto refused = save_project_file({deep.string(), "Tour", {{"assets", Json::array({{{"kind", "image"}, {"sourcePath", "gone.png"}}})}}});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(tree_of(work.path()), std::vector<std::string>{});
}

// The save sizes its answer under the name opening gives the project (the
// document's own), so that a save the check passes opens: a document named
// with 180 MB beside a layer of 30 MB of NULs (180 MB answered) is refused
// by both alike.
TEST_F(SaveSafety, TheSavesCheckSizesTheAnswerAsOpeningDoes) {
    fs::create_directories(work / "Tour.assets/vectors");
    sparse_file(work / "Tour.assets/vectors/zeros.geojson", std::uint64_t(30) << 20);
    const Json document = {{"name", std::string(std::size_t(180) << 20, 'n')},
                           {"assets", Json::array({{{"kind", "geojson"}, {"sourcePath", "Tour.assets/vectors/zeros.geojson"}}})}};
    auto refused = save(document);
    ASSERT_FALSE(refused.ok());
    EXPECT_FALSE(fs::exists(project));
    write_file(project, project_file_text(document));
    auto opened = open_project_file(project.string());
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(refused.error(), opened.error());
}

} // namespace
