// What a project's folder holds may come from an archive or another user:
// no file, name or link found there makes a save, an open or an import
// replace, remove or mix the user's files, and none makes them wait for
// good. A save's record is this user's own and names only its project's
// places; what cannot be ended now is kept for the next try.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <utility>
#include <string_view>
#include <vector>

#include "child_runs.hpp"
#include "fake_picker.hpp"
#include "project_versions.hpp"
#include "scratch.hpp"
#include "storage/asset_pick.hpp"
#include "storage/asset_store.hpp"
#include "storage/base64.hpp"
#include "storage/commands.hpp"
#include "storage/commit_steps.hpp"
#include "storage/dead_saves.hpp"
#include "storage/save_record.hpp"
#include "storage/save_staging.hpp"
#include "storage/save_state.hpp"

namespace fs = std::filesystem;
using namespace vr::storage;
using vr::Json;
using vr::test::as_case_user;
using vr::test::FakePicker;
using vr::test::give_to_case_user;
using vr::test::in_child;
using vr::test::kill_save_at;
using vr::test::PausedSave;
using vr::test::save;
using vr::test::opened_version;
using vr::test::read_file;
using vr::test::ScopedEnv;
using vr::test::ScratchDir;
using vr::test::tree_of;
using vr::test::write_file;

namespace {

Json parse(const vr::Outcome<vr::ProjectFile>& answer) { return vr::test::opened_document(answer); }

Json version(const std::string& stem, const std::string& tag) { return vr::test::project_version(stem, tag); }

std::uint64_t inode_of(const fs::path& file) {
    struct stat st;
    return ::lstat(file.c_str(), &st) == 0 ? std::uint64_t(st.st_ino) : 0;
}

class ReceivedFolder : public ::testing::Test {
protected:
    ScratchDir home;
    ScopedEnv env{"HOME", home.path().string()};
    ScopedEnv state{"XDG_STATE_HOME", std::nullopt};
    ScratchDir work;
    fs::path trip = work / "Trip.skyloom";
};

// A received project brings commit records and hidden files of every shape
// a save ever left (the record beside the project, staged and kept names
// over the user's own files, over another project's files and a file in a
// sub-folder, exact and guessed inodes, a kept file that is a link, a record
// in the form the program keeps its own). Opening the received project,
// opening the user's own and saving it change nothing of the user's.
TEST_F(ReceivedFolder, RecordsAndHiddenFilesFromAnArchiveChangeNothingOfTheUsers) {
    ASSERT_TRUE(save(trip, version("Trip", "mine")).ok());
    write_file(work / "notes.txt", "my notes");
    write_file(work / "sub/report.txt", "my report");
    const std::string roads = "Trip.assets/vectors/roads.geojson";
    const std::uint64_t notes = inode_of(work / "notes.txt");

    // The archive's files.
    write_file(work / "Shared.skyloom", R"({"name":"Shared","assets":[]})");
    for (const char* name : {".vrs-aaaaaaaaaaaa", "sub/.vrs-bbbbbbbbbbbb", "Trip.assets/vectors/.vrs-cccccccccccc"})
        write_file(work / name, "evil");
    fs::create_symlink("/etc/passwd", work / ".vrs-dddddddddddd");
    std::string record = "vistaroam commit 1\n";
    auto line = [&](const std::string& folder, const std::string& name, const std::string& temp, const std::string& kept,
                    std::uint64_t inode) {
        record += folder + "\t" + name + "\t" + temp + "\t" + kept + "\t0\t" + std::to_string(inode) + "\n";
    };
    line("", "notes.txt", ".vrs-aaaaaaaaaaaa", "-", notes);
    line("", "notes.txt", ".vrs-dddddddddddd", "-", notes);
    line("sub", "report.txt", ".vrs-bbbbbbbbbbbb", "-", inode_of(work / "sub/report.txt"));
    line("Trip.assets/vectors", "roads.geojson", ".vrs-cccccccccccc", "-", inode_of(work / roads));
    for (std::uint64_t guess = notes - 10; guess < notes + 10; ++guess) line("", "notes.txt", ".vrs-eeeeeeeeeeee", "-", guess);
    line("", "Trip.skyloom", ".vrs-ffffffffffff", ".vrs-aaaaaaaaaaaa", inode_of(trip));
    record += "end\n";
    write_file(work / ".vrc-0123456789ab", record);
    write_file(work / "save-0123456789ab.record", "vistaroam save 2\nproject\t" + trip.string() +
                                                      "\nstaged\t\tnotes.txt\t0\t" + std::to_string(notes) + "\t-\n");
    const auto before = tree_of(work.path());

    auto shared = open_project_file((work / "Shared.skyloom").string());
    ASSERT_TRUE(shared.ok()) << shared.error();
    EXPECT_EQ(opened_version(trip), "mine");
    auto autosaved = save(trip, Json::parse(open_project_file(trip.string()).value().document.text));
    ASSERT_TRUE(autosaved.ok()) << autosaved.error();

    EXPECT_EQ(tree_of(work.path()), before);
    EXPECT_EQ(read_file(work / "notes.txt"), "my notes");
    EXPECT_FALSE(fs::is_symlink(work / "notes.txt"));
    EXPECT_EQ(read_file(work / "sub/report.txt"), "my report");
    EXPECT_EQ(opened_version(trip), "mine");
}

// Two projects in one folder: while a save of B (in a sub-folder) is in
// the middle of its commit, a received project whose assets folder links
// to "." is opened and saved. B's save lands whole.
TEST_F(ReceivedFolder, ASavesFilesAreNotSweptByAnotherProjectsOpen) {
    const fs::path b = work / "B/B.skyloom";
    ASSERT_TRUE(save(b, version("B", "v1")).ok());
    write_file(work / "Shared.skyloom", R"({"name":"Shared","assets":[]})");
    fs::create_directory_symlink(".", work / "Shared.assets");

    PausedSave paused(b, version("B", "v2"), "kept");
    EXPECT_TRUE(open_project_file((work / "Shared.skyloom").string()).ok());
    EXPECT_TRUE(save(work / "Shared.skyloom", {{"name", "Shared"}}).ok());
    EXPECT_TRUE(paused.finish());
    EXPECT_EQ(opened_version(b), "v2");
}

// A dead save of more in-place layers than the process may hold open
// descriptors puts the previous version back whole: each folder is opened
// once.
TEST_F(ReceivedFolder, ADeadSaveOfMoreFilesThanDescriptorsOpensWhole) {
    constexpr int kLayers = 300;
    auto layers = [&](const std::string& tag) {
        Json assets = Json::array();
        for (int k = 0; k < kLayers; ++k)
            assets.push_back({{"kind", "geojson"}, {"name", "l" + std::to_string(k) + ".geojson"},
                              {"sourcePath", "Trip.assets/vectors/l" + std::to_string(k) + ".geojson"},
                              {"sourceText", tag}});
        return Json{{"name", "Trip"}, {"assets", assets}};
    };
    ASSERT_TRUE(save(trip, layers("old")).ok());
    kill_save_at(trip, layers("new"), "placed", 200);
    EXPECT_EQ(in_child([&] {
                  rlimit limit{64, 64};
                  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
                  auto opened = open_project_file(trip.string());
                  if (!opened.ok()) return 3;
                  const Json document = parse(opened);
                  for (const auto& asset : document["assets"])
                      if (asset["sourceText"] != "old") return 4;
                  return 0;
              }),
              0);
    EXPECT_EQ(vr::test::save_records_under(home.path()), std::vector<std::string>{});
}

// A dead save whose previous files cannot be put back now (the folder
// cannot be written) keeps its record and kept files; the open says so
// rather than show a mix, and a later open, once the folder can be written,
// opens the previous version whole.
TEST_F(ReceivedFolder, APutBackThatFailsKeepsItsRecordForTheNextTry) {
    fs::permissions(work.path(), fs::perms::all);
    const fs::path nobodyHome = work / "home";
    fs::create_directories(nobodyHome);
    ASSERT_TRUE(give_to_case_user(work.path()));
    ASSERT_TRUE(give_to_case_user(nobodyHome));
    ScopedEnv nobodyEnv{"HOME", nobodyHome.string()};
    ASSERT_EQ(as_case_user([&] { return save(trip, version("Trip", "old")).ok() ? 0 : 1; }), 0);
    ASSERT_EQ(as_case_user([&] {
                  kill_save_at(trip, version("Trip", "new"), "placed", 1);
                  return ::testing::Test::HasFailure() ? 1 : 0;
              }),
              0);
    // The new thumbnail is in place; the folder it must leave cannot be written.
    const fs::path preview = work / "Trip.assets/preview";
    fs::permissions(preview, fs::perms(0555));
    auto kept = [&] {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(preview))
            if (is_staged_file_name(entry.path().filename().string())) out.push_back(entry.path().filename().string());
        return out;
    };
    const auto keptBefore = kept();
    ASSERT_FALSE(keptBefore.empty());

    EXPECT_EQ(as_case_user([&] {
                  auto opened = open_project_file(trip.string());
                  if (opened.ok()) return 1;
                  return opened.error() == interrupted_save_text(trip, EACCES) ? 0 : 2;
              }),
              0);
    EXPECT_EQ(as_case_user([&] { return save(trip, version("Trip", "other")).ok() ? 1 : 0; }), 0);
    EXPECT_EQ(kept(), keptBefore);
    EXPECT_EQ(vr::test::save_records_under(nobodyHome).size(), 1u);

    fs::permissions(preview, fs::perms(0755));
    EXPECT_EQ(as_case_user([&] {
                  const std::string opened = opened_version(trip);
                  if (opened == "old") return 0;
                  std::fprintf(stderr, "%s\n", opened.c_str());
                  return 1;
              }),
              0);
    EXPECT_EQ(vr::test::save_records_under(nobodyHome), std::vector<std::string>{});
}

// In a folder that can be written into but not read (mode 0333), a save
// with a thumbnail and assets lands and reopens, as the user who owns it.
TEST_F(ReceivedFolder, AFolderThatCannotBeReadSavesAndReopens) {
    fs::permissions(work.path(), fs::perms::all);
    const fs::path nobodyHome = work / "home", dropbox = work / "dropbox";
    fs::create_directories(nobodyHome);
    fs::create_directories(dropbox);
    for (const fs::path& p : {work.path(), nobodyHome, dropbox}) ASSERT_TRUE(give_to_case_user(p));
    fs::permissions(dropbox, fs::perms(0333));
    ScopedEnv nobodyEnv{"HOME", nobodyHome.string()};
    const fs::path project = dropbox / "Trip.skyloom";
    EXPECT_EQ(as_case_user([&] {
                  if (!save(project, version("Trip", "one")).ok()) return 1;
                  if (!save(project, version("Trip", "two")).ok()) return 2;
                  return opened_version(project) == "two" ? 0 : 3;
              }),
              0);
}

// A folder that cannot be flushed fails the save: it is not answered as
// done, and the project still opens as one version whole.
TEST_F(ReceivedFolder, AFlushThatFailsIsNotAnsweredAsSuccess) {
    ASSERT_TRUE(save(trip, version("Trip", "old")).ok());
    set_flush_hook([](int) { return EIO; });
    auto failed = save(trip, version("Trip", "new"));
    set_flush_hook(nullptr);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "Input/output error (os error 5)");
    EXPECT_EQ(opened_version(trip), "old");
    EXPECT_EQ(vr::test::save_records_under(home.path()), std::vector<std::string>{});
}

// Another window's turn on the folder, held for good, makes an open, a
// save and an import answer within the wait, saying so.
TEST_F(ReceivedFolder, AHeldTurnIsWaitedForAFewSecondsAtMost) {
    ASSERT_TRUE(save(trip, version("Trip", "old")).ok());
    UniqueFd folder(::open(work.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    auto held = take_folder_turn(folder.get(), true, work.path(), TurnUse::Write);
    ASSERT_TRUE(held.ok()) << held.error();
    set_folder_turn_wait(std::chrono::milliseconds(200));
    const std::string busy = folder_busy_text(work.path(), TurnUse::Write);
    auto opened = open_project_file(trip.string());
    auto saved = save(trip, version("Trip", "new"));
    auto stored = store_project_vector_asset({trip.string(), "local", "a.geojson", "{}"});
    set_folder_turn_wait(kFolderTurnWait);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error(), busy);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), busy);
    ASSERT_FALSE(stored.ok());
    EXPECT_EQ(stored.error(), busy);
    held.value().fd.reset();
    EXPECT_EQ(opened_version(trip), "old");

    // A save copying a file from outside (a share that stops answering)
    // does so before it takes its turn.
    write_file(work / "outside/track.mp3", "mp3");
    set_folder_turn_wait(std::chrono::milliseconds(200));
    Json slow = version("Trip", "new");
    slow["assets"].push_back({{"kind", "audio"}, {"sourcePath", (work / "outside/track.mp3").string()}});
    PausedSave copying(trip, slow, "copying");
    auto meanwhile = open_project_file(trip.string());
    set_folder_turn_wait(kFolderTurnWait);
    EXPECT_TRUE(meanwhile.ok()) << meanwhile.error();
    EXPECT_TRUE(copying.finish());
    EXPECT_EQ(opened_version(trip), "new");
}

// Every import into a project whose kind folder is a link leading outside
// it, or into a sibling project's folder, is refused before anything is
// written, with the save's text.
TEST_F(ReceivedFolder, ImportsThroughALinkedKindFolderAreRefused) {
    ScratchDir outside;
    write_file(outside / "osm/roads.geojson", "the user's roads");
    write_file(work / "in/photo.png", "png");
    const std::string project = (work / "P.skyloom").string();
    const std::string data = make_data_url("application/octet-stream", "bytes");
    const struct {
        std::string folder; // linked, under P.assets
        std::function<std::string()> import; // the refusal's text, empty when none
    } cases[] = {
        {"audio", [&] { auto r = store_imported_audio_asset({project, "a.mp3", data}); return r.ok() ? std::string() : r.error(); }},
        {"images", [&] { auto r = store_project_binary_asset({project, "a.png", "image", data}); return r.ok() ? std::string() : r.error(); }},
        {"models", [&] { auto r = store_project_binary_asset({project, "a.glb", "model", data}); return r.ok() ? std::string() : r.error(); }},
        {"vectors", [&] { auto r = store_project_vector_asset({project, "local", "a.geojson", "{}"}); return r.ok() ? std::string() : r.error(); }},
        {"vectors", [&] { auto r = store_cloud_geojson_asset({project, "osm", "roads.geojson", "{}"}); return r.ok() ? std::string() : r.error(); }},
        {"images", [&] {
             FakePicker picker((work / "in/photo.png").string() + "\n");
             auto r = pick_asset_files(project);
             return r.ok() ? std::string() : r.error();
         }},
    };
    for (const auto& c : cases) {
        fs::remove_all(work / "P.assets");
        fs::create_directories(work / "P.assets");
        fs::create_directory_symlink(outside.path(), work / "P.assets" / c.folder);
        const auto before = tree_of(outside.path());
        EXPECT_EQ(c.import(), "Cannot save into " + (work / "P.assets" / c.folder).string() +
                                  ": it is a link leading outside the project folder")
            << c.folder;
        EXPECT_EQ(tree_of(outside.path()), before) << c.folder;
    }

    // A sibling project's folder, inside the same folder, is no place either.
    write_file(work / "Alps.assets/vectors/roads.geojson", "Alps roads");
    fs::remove_all(work / "P.assets");
    fs::create_directories(work / "P.assets");
    fs::create_directory_symlink("../Alps.assets/vectors", work / "P.assets/vectors");
    auto refused = store_project_vector_asset({project, "local", "roads.geojson", "{}"});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "Cannot save into " + (work / "P.assets/vectors").string() +
                                   ": it is a link leading outside the project's assets folder");
    EXPECT_EQ(tree_of(work / "Alps.assets"), std::vector<std::string>({"vectors", "vectors/roads.geojson = Alps roads"}));
}

// Two kind folders that are one folder (a link inside the assets folder)
// never give two files of one save one name.
TEST_F(ReceivedFolder, KindFoldersThatAreOneFolderClaimNamesOnce) {
    fs::create_directories(work / "Trip.assets/vectors");
    fs::create_directory_symlink("vectors", work / "Trip.assets/images");
    auto saved = save(trip, {{"assets", Json::array({{{"kind", "geojson"}, {"name", "a.geojson"}, {"sourceText", "text"}},
                                                     {{"kind", "image"}, {"name", "a.geojson"},
                                                      {"sourceDataUrl", make_data_url("image/png", "data")}}})}});
    ASSERT_TRUE(saved.ok()) << saved.error();
    const Json answer = parse(saved);
    EXPECT_EQ(read_file(answer["assets"][0]["sourcePath"].get<std::string>()), "text");
    EXPECT_EQ(read_file(answer["assets"][1]["sourcePath"].get<std::string>()), "data");
    EXPECT_EQ(fs::path(answer["assets"][1]["sourcePath"].get<std::string>()).filename(), "a-2.geojson");
}

} // namespace
