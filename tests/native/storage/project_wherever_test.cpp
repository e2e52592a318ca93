// A project is the same project wherever it goes: renamed, moved, reached by
// a second path, copied back in place, on a volume that numbers its files
// afresh at each mount. An interrupted save is settled from what the
// project's own places hold, never over work saved later, and every window
// that reaches the folder, by whatever path, takes the same turn.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "child_runs.hpp"
#include "project_versions.hpp"
#include "scratch.hpp"
#include "storage/asset_store.hpp"
#include "storage/commands.hpp"
#include "storage/dead_saves.hpp"
#include "storage/file_identity.hpp"
#include "storage/folder_turn.hpp"
#include "storage/record_file.hpp"
#include "storage/save_record.hpp"
#include "storage/save_staging.hpp"
#include "storage/save_state.hpp"

namespace fs = std::filesystem;
using namespace vr::storage;
using vr::Json;
using vr::test::as_case_user;
using vr::test::give_to_case_user;
using vr::test::in_child;
using vr::test::kill_save_at;
using vr::test::opened_version;
using vr::test::PausedSave;
using vr::test::read_file;
using vr::test::save;
using vr::test::save_records_under;
using vr::test::ScopedEnv;
using vr::test::ScratchDir;
using vr::test::tree_of;
using vr::test::write_file;

namespace {

Json version(const std::string& tag) { return vr::test::project_version("Trip", tag); }

// The hidden files of saves under `folder`.
std::vector<std::string> hidden_under(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (is_staged_file_name(entry.path().filename().string())) out.push_back(fs::relative(entry.path(), folder));
    return out;
}

// Every entry under `folder` but the hidden files of saves.
std::vector<std::string> visible_tree(const fs::path& folder) {
    std::vector<std::string> out;
    for (auto& line : tree_of(folder))
        if (line.find("/.vrs-") == std::string::npos && !line.starts_with(".vrs-")) out.push_back(std::move(line));
    return out;
}

class ProjectWherever : public ::testing::Test {
protected:
    ScratchDir home;
    ScopedEnv env{"HOME", home.path().string()};
    ScopedEnv state{"XDG_STATE_HOME", std::nullopt};
    ScratchDir work;
    fs::path folder = work / "trip";
    fs::path trip = folder / "Trip.skyloom";

    void TearDown() override { set_volumes_like_fat(false); }

    // The one record the state holds.
    fs::path only_record() {
        const auto records = save_records_under(home.path());
        EXPECT_EQ(records.size(), 1u);
        return records.empty() ? fs::path() : home / ".local/state/vistaroam/saves" / records[0];
    }

    // No record and no hidden file is left of any save.
    void expect_nothing_left(const fs::path& where) {
        EXPECT_EQ(save_records_under(home.path()), std::vector<std::string>{});
        EXPECT_EQ(hidden_under(where), std::vector<std::string>{});
    }
};

// A save cut mid-commit, then the folder renamed: the first open at the new
// path opens one version whole; later work saved there survives the old
// path's return.
TEST_F(ProjectWherever, ACutSaveIsSettledWhereverTheFolderIsNow) {
    ASSERT_TRUE(save(trip, version("old")).ok());
    kill_save_at(trip, version("new"), "placed", 2);
    const fs::path moved = work / "moved", movedTrip = moved / "Trip.skyloom";
    fs::rename(folder, moved);
    EXPECT_EQ(opened_version(movedTrip), "old");
    EXPECT_EQ(hidden_under(moved), std::vector<std::string>{});
    ASSERT_TRUE(save(movedTrip, version("later")).ok());
    fs::rename(moved, folder);
    EXPECT_EQ(opened_version(trip), "later");
    expect_nothing_left(folder);
}

// A cut save whose assets folder has since become a link leading outside
// acts on nothing there, and says why the project cannot be opened.
TEST_F(ProjectWherever, ACutSaveBehindALinkLeadingOutsideActsOnNothingThere) {
    ASSERT_TRUE(save(trip, version("old")).ok());
    kill_save_at(trip, version("new"), "placed", 2);
    const fs::path outside = work / "outside";
    fs::rename(folder / "Trip.assets/vectors", outside);
    fs::create_directory_symlink(outside, folder / "Trip.assets/vectors");
    const auto before = tree_of(outside);
    auto refused = open_project_file(trip.string());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), interrupted_save_text(trip, "Cannot save into " + (folder / "Trip.assets/vectors").string() +
                                                               ": it is a link leading outside the project folder"));
    EXPECT_EQ(tree_of(outside), before);
    EXPECT_EQ(save_records_under(home.path()).size(), 1u);
}

// A copy of a cut save's folder settles its own files and leaves the record
// for the original, which opens whole afterwards too: also when the copy is
// opened while the original is away (its stick unplugged).
TEST_F(ProjectWherever, ACopyOfACutSaveLeavesTheRecordForTheOriginal) {
    const fs::path copy = work / "copy", away = work / "away";
    for (bool originalAway : {false, true}) {
        SCOPED_TRACE(originalAway ? "the original away" : "the original in place");
        fs::remove_all(folder);
        fs::remove_all(copy);
        ASSERT_TRUE(save(trip, version("old")).ok());
        kill_save_at(trip, version("new"), "placed", 2);
        ASSERT_EQ(std::system(("cp -a '" + folder.string() + "' '" + copy.string() + "'").c_str()), 0);
        if (originalAway) fs::rename(folder, away);
        EXPECT_EQ(opened_version(copy / "Trip.skyloom"), "old");
        EXPECT_EQ(hidden_under(copy), std::vector<std::string>{});
        EXPECT_EQ(save_records_under(home.path()).size(), 1u);
        if (originalAway) fs::rename(away, folder);
        EXPECT_EQ(opened_version(trip), "old");
        expect_nothing_left(folder);
    }
}

// Two paths to one folder (a bind mount): a save cut through one path is
// settled by an open through the other, and a window saving through the
// second path waits for one in the middle of its commit through the first.
TEST_F(ProjectWherever, TwoPathsToOneFolderShareOneTurnAndOneRecovery) {
    if (::geteuid() != 0) GTEST_SKIP() << "a bind mount in a private mount namespace needs root";
    const fs::path second = work / "second", secondTrip = second / "Trip.skyloom";
    fs::create_directories(folder);
    fs::create_directories(second);
    constexpr int kCannotMount = 2;
    const int ran = in_child([&] {
                  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                      ::mount(folder.c_str(), second.c_str(), nullptr, MS_BIND, nullptr) != 0)
                      return kCannotMount;
                  if (!save(trip, version("old")).ok()) return 3;
                  kill_save_at(trip, version("new"), "placed", 2);
                  if (opened_version(secondTrip) != "old") return 4;
                  if (!hidden_under(folder).empty() || !save_records_under(home.path()).empty()) return 5;

                  set_folder_turn_wait(std::chrono::milliseconds(300));
                  PausedSave first(trip, version("one"), "kept");
                  auto meanwhile = save(secondTrip, version("two"));
                  set_folder_turn_wait(kFolderTurnWait);
                  if (meanwhile.ok() || meanwhile.error() != folder_busy_text(second, TurnUse::Write)) return 6;
                  if (!first.finish()) return 7;
                  if (opened_version(secondTrip) != "one") return 8;
                  return ::testing::Test::HasFailure() ? 9 : 0;
              });
    if (ran == kCannotMount) GTEST_SKIP() << "root cannot make a bind mount in a private mount namespace here";
    EXPECT_EQ(ran, 0);
}

// A window reading the folder's projects holds the turn for readers: a save
// waits for it, then says that another window is opening a project there;
// another open shares it.
TEST_F(ProjectWherever, AnOpenHoldingTheTurnIsNotCalledASave) {
    ASSERT_TRUE(save(trip, version("old")).ok());
    vr::storage::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    auto reading = take_folder_turn(fd.get(), true, folder, TurnUse::Read);
    ASSERT_TRUE(reading.ok()) << reading.error();
    set_folder_turn_wait(std::chrono::milliseconds(200));
    auto saved = save(trip, version("new"));
    auto opened = open_project_file(trip.string());
    set_folder_turn_wait(kFolderTurnWait);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "Another window is opening a project in " + folder.string() + "; try again once it is done");
    EXPECT_TRUE(opened.ok()) << opened.error();
    reading.value().fd.reset();
    EXPECT_EQ(opened_version(trip), "old");
}

// A dead save's record of another project (one not opened since, or kept
// by its read-only folder) does not make this folder's opens take the turn
// alone: an open shares the turn with a window reading there.
TEST_F(ProjectWherever, AnotherProjectsKeptRecordLeavesOpensSharingTheTurn) {
    const fs::path other = work / "other" / "Other.skyloom";
    ASSERT_TRUE(save(other, vr::test::project_version("Other", "old")).ok());
    kill_save_at(other, vr::test::project_version("Other", "new"), "staged", 1);
    ASSERT_TRUE(save(trip, version("old")).ok());
    ASSERT_EQ(save_records_under(home.path()).size(), 1u);

    vr::storage::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    auto reading = take_folder_turn(fd.get(), true, folder, TurnUse::Read);
    ASSERT_TRUE(reading.ok()) << reading.error();
    set_folder_turn_wait(std::chrono::milliseconds(200));
    auto opened = open_project_file(trip.string());
    set_folder_turn_wait(kFolderTurnWait);
    EXPECT_TRUE(opened.ok()) << opened.error();
}

// A record whose places now hold later work moves nothing onto them: the
// record ends without reverting anything, and its own files go.
TEST_F(ProjectWherever, LaterWorkInARecordsPlacesIsNeverReplaced) {
    ASSERT_TRUE(save(trip, version("old")).ok());
    kill_save_at(trip, version("new"), "placed", 2);
    // Later work, saved where the record cannot see it (another machine).
    write_file(folder / "later.tmp", R"({"name":"Trip","assets":[]})");
    fs::rename(folder / "later.tmp", trip);
    write_file(folder / "Trip.assets/vectors/roads.tmp", "later roads");
    fs::rename(folder / "Trip.assets/vectors/roads.tmp", folder / "Trip.assets/vectors/roads.geojson");
    const auto before = visible_tree(folder);

    ASSERT_TRUE(open_project_file(trip.string()).ok());
    EXPECT_EQ(visible_tree(folder), before);
    expect_nothing_left(folder);
}

// Later work in one place the cut commit had not reached yet (a file
// another program put there) is kept, and the places the commit had
// already filled get their previous files back: the project file, still
// the previous one, opens whole with them, and nothing is left.
TEST_F(ProjectWherever, LaterWorkInAnUnreachedPlaceStillLeavesOneVersionWhole) {
    ASSERT_TRUE(save(trip, version("old")).ok());
    kill_save_at(trip, version("new"), "placed", 2);
    const fs::path unreached = folder / "Trip.assets/vectors/new.geojson";
    ASSERT_FALSE(fs::exists(unreached));
    write_file(folder / "later.tmp", "later rivers");
    fs::rename(folder / "later.tmp", unreached);

    EXPECT_EQ(opened_version(trip), "old");
    EXPECT_EQ(read_file(unreached), "later rivers");
    expect_nothing_left(folder);
}

// A save of the project file alone cut once that file is in place leaves
// nothing anywhere needing it: the folder's first open, wherever the
// folder is now, ends its record.
TEST_F(ProjectWherever, ACutSaveOfTheProjectFileAloneKeepsItsRecordUntilItsPlaceIsReached) {
    const Json bare = {{"name", "Trip"}, {"assets", Json::array()}};
    ASSERT_TRUE(save(trip, bare).ok());
    kill_save_at(trip, bare, "committed", 1);
    ASSERT_EQ(save_records_under(home.path()).size(), 1u);
    // The folder moved away (or its stick unplugged), then opened there, and
    // another folder's project of the same name and the same bytes opened:
    // the record stays.
    const fs::path other = work / "other", moved = work / "moved";
    fs::create_directory(other);
    fs::copy_file(trip, other / "Trip.skyloom");
    fs::rename(folder, moved);
    ASSERT_TRUE(open_project_file((moved / "Trip.skyloom").string()).ok());
    ASSERT_TRUE(open_project_file((other / "Trip.skyloom").string()).ok());
    EXPECT_EQ(save_records_under(home.path()).size(), 1u);
    // Its place reached, holding nothing of it: the record goes.
    fs::create_directory(folder);
    ASSERT_TRUE(open_project_file((moved / "Trip.skyloom").string()).ok());
    expect_nothing_left(moved);
}

// A power cut can leave the lines a save wrote after its last flush (the
// last folder it named) as zeros with later bytes after them. The record
// still ends what it names before them, and the files its folders hold
// under its hidden names.
TEST_F(ProjectWherever, ARecordWithZerosForItsUnflushedLinesStillEndsItsSave) {
    ASSERT_TRUE(save(trip, version("old")).ok());
    kill_save_at(trip, version("new"), "staged", 1);
    const fs::path record = only_record();
    std::string text = read_file(record);
    const std::size_t first = text.find("\nstaged\t", text.rfind("\nfolder\t"));
    const std::size_t second = text.find("\nstaged\t", first + 1);
    ASSERT_NE(second, std::string::npos);
    std::fill(text.begin() + std::ptrdiff_t(first + 1), text.begin() + std::ptrdiff_t(second + 8), '\0');
    write_file(record, text);
    ASSERT_FALSE(hidden_under(folder).empty());

    EXPECT_EQ(opened_version(trip), "old");
    expect_nothing_left(folder);
}

// A save cut at every step of its commit, on a volume that keeps inode
// numbers and on one like a FAT stick, then left in place, renamed, or
// copied back in place: the next open there opens the version that stood
// at the cut (the previous one up to the project file's rename), whole,
// and leaves nothing.
TEST_F(ProjectWherever, EveryCutStepSettlesWhereverTheFolderIsNow) {
    const std::pair<std::string, int> stops[] = {{"staged", 1}, {"recorded", 1}, {"kept", 1}, {"placed", 1},
                                                 {"placed", 3}, {"committed", 1}};
    const fs::path moved = work / "moved", copy = work / "copy";
    const std::function<fs::path()> wheres[] = {
        [&] { return folder; },
        [&] {
            fs::rename(folder, moved);
            return moved;
        },
        [&] {
            EXPECT_EQ(std::system(("cp -a '" + folder.string() + "' '" + copy.string() + "'").c_str()), 0);
            fs::remove_all(folder);
            fs::rename(copy, folder);
            return folder;
        },
    };
    for (bool likeFat : {false, true})
        for (const auto& [stop, count] : stops)
            for (std::size_t w = 0; w < std::size(wheres); ++w) {
                SCOPED_TRACE(std::string(likeFat ? "like FAT, " : "") + stop + " " + std::to_string(count) + ", where " +
                             std::to_string(w));
                fs::remove_all(folder);
                fs::remove_all(moved);
                set_volumes_like_fat(likeFat);
                ASSERT_TRUE(save(trip, version("old")).ok());
                kill_save_at(trip, version("new"), stop, count);
                const fs::path now = wheres[w]();
                EXPECT_EQ(opened_version(now / "Trip.skyloom"), stop == "committed" ? "new" : "old");
                if (now == moved) {
                    // Its record stays while the place where it was made is
                    // away, and goes once that place is reached holding
                    // nothing of it.
                    EXPECT_EQ(hidden_under(now), std::vector<std::string>{});
                    EXPECT_EQ(save_records_under(home.path()).size(), 1u);
                    fs::create_directory(folder);
                    EXPECT_EQ(opened_version(now / "Trip.skyloom"), stop == "committed" ? "new" : "old");
                }
                expect_nothing_left(now);
                set_volumes_like_fat(false);
            }
}

// The cut folder copied back in place (every inode new), on a volume that
// keeps inode numbers and on one like a FAT stick (no second names, inodes
// numbered afresh): the project opens whole. A kept file whose content is
// no longer the one recorded keeps the record and refuses the open.
TEST_F(ProjectWherever, RenumberedInodesStillTellTheSavesFiles) {
    for (bool likeFat : {false, true}) {
        SCOPED_TRACE(likeFat ? "like FAT" : "inodes kept");
        fs::remove_all(folder);
        set_volumes_like_fat(likeFat);
        ASSERT_TRUE(save(trip, version("old")).ok());
        kill_save_at(trip, version("new"), "placed", 2);
        const fs::path copy = work / "copy";
        ASSERT_EQ(std::system(("cp -a '" + folder.string() + "' '" + copy.string() + "'").c_str()), 0);
        fs::remove_all(folder);
        fs::rename(copy, folder);
        EXPECT_EQ(opened_version(trip), "old");
        expect_nothing_left(folder);
        set_volumes_like_fat(false);
    }

    kill_save_at(trip, version("new"), "placed", 2);
    for (const auto& name : hidden_under(folder))
        if (name.starts_with("Trip.assets/preview/") && read_file(folder / name) == "old picture") {
            write_file(folder / "odd", "odd picture");
            fs::rename(folder / "odd", folder / name);
        }
    auto refused = open_project_file(trip.string());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), interrupted_save_text(trip, "its files are not the ones it wrote"));
    EXPECT_EQ(save_records_under(home.path()).size(), 1u);
}

// Records planted in the state folder: only a record of this user's alone,
// for this project and naming only its places and files, acts.
TEST_F(ProjectWherever, OnlyTheUsersOwnRecordForThisProjectActs) {
    const fs::path saves = home / ".local/state/vistaroam/saves";
    const std::string id = "0123456789abcdef";
    const std::string temp = hidden_file_name(id, 1), backup = hidden_file_name(id, 2);
    // A record whose put-back would move `backup` over the project file: the
    // staged name is a second name of the project file as it stands.
    auto plant = [&](const std::string& projectName, const std::string& folderOfPlace, std::uint64_t offset) {
        ::link(trip.c_str(), (folder / temp).c_str());
        write_file(folder / backup, "planted");
        auto staged = identity_at(AT_FDCWD, trip.c_str()).value();
        auto kept = identity_at(AT_FDCWD, (folder / backup).c_str()).value();
        kept.inode += offset;
        *kept.hash += offset;
        CommitEntry entry{folderOfPlace, "Trip.skyloom", temp, backup, staged, kept};
        const std::string text = save_record_start(id, projectName, trip.string()) + commit_lines({entry});
        write_file(saves / save_record_name(id), text);
        fs::permissions(saves / save_record_name(id), fs::perms(0600));
    };
    const struct {
        const char* what;
        std::function<void()> setUp;
        bool acts;
    } cases[] = {
        {"the user's own", [&] { plant("Trip.skyloom", "", 0); }, true},
        {"another project's", [&] { plant("Other.skyloom", "", 0); }, false},
        {"a place outside the assets folder", [&] { plant("Trip.skyloom", "sub", 0); }, false},
        {"a kept file that is not the one recorded", [&] { plant("Trip.skyloom", "", 1); }, false},
        {"owned by another user",
         [&] {
             plant("Trip.skyloom", "", 0);
             ASSERT_EQ(::chown((saves / save_record_name(id)).c_str(), vr::test::kNobody, vr::test::kNobody), 0);
         },
         false},
        {"others may write it",
         [&] {
             plant("Trip.skyloom", "", 0);
             fs::permissions(saves / save_record_name(id), fs::perms(0666));
         },
         false},
        {"in a state folder others could write",
         [&] {
             plant("Trip.skyloom", "", 0);
             fs::permissions(saves, fs::perms(0777));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (::geteuid() != 0 && std::string(c.what) == "owned by another user") continue; // chown needs root
        fs::remove_all(work.path() / "trip");
        fs::remove_all(saves);
        ASSERT_TRUE(save(trip, version("mine")).ok());
        c.setUp();
        const auto before = tree_of(folder);
        (void)open_project_file(trip.string());
        if (c.acts) {
            EXPECT_EQ(read_file(trip), "planted");
            continue;
        }
        EXPECT_EQ(tree_of(folder), before);
        // A record of this project whose files are not the ones it names
        // cannot be told to be an interrupted save's, nor another's.
        const std::string opened = opened_version(trip);
        if (std::string(c.what) == "a kept file that is not the one recorded")
            EXPECT_EQ(opened, "not opened: " + interrupted_save_text(trip, "its files are not the ones it wrote"));
        else
            EXPECT_EQ(opened, "mine");
    }
}

// In a folder that cannot be read, the turn is taken in the state folder:
// a lock file there that is not the user's alone (another user's, held
// for good) is not waited for.
TEST_F(ProjectWherever, AnotherUsersTurnFileIsNotWaitedFor) {
    if (::geteuid() != 0) GTEST_SKIP() << "a file of another user needs root to make";
    fs::permissions(work.path(), fs::perms::all);
    const fs::path caseHome = work / "home", dropbox = work / "dropbox";
    const fs::path saves = caseHome / ".local/state/vistaroam/saves";
    fs::create_directories(saves);
    fs::create_directories(dropbox);
    for (fs::path p = saves; p != work.path(); p = p.parent_path()) ASSERT_TRUE(give_to_case_user(p));
    ASSERT_TRUE(give_to_case_user(dropbox));
    fs::permissions(saves, fs::perms(0700));
    fs::permissions(dropbox, fs::perms(0333));
    struct stat st;
    ASSERT_EQ(::stat(dropbox.c_str(), &st), 0);
    const fs::path turn = saves / ("turn-" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino));
    vr::storage::UniqueFd planted(::open(turn.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_TRUE(planted);
    ASSERT_EQ(::flock(planted.get(), LOCK_EX), 0);
    ScopedEnv caseEnv{"HOME", caseHome.string()};
    set_folder_turn_wait(std::chrono::milliseconds(300));
    const int saved = as_case_user([&] {
        auto r = save(dropbox / "Trip.skyloom", version("one"));
        if (!r.ok()) std::fprintf(stderr, "%s\n", r.error().c_str());
        return r.ok() ? 0 : 1;
    });
    set_folder_turn_wait(kFolderTurnWait);
    EXPECT_EQ(saved, 0);
}

// A save killed while staging, or once its project file is in place, leaves
// one version whole: a folder that cannot be written then opens it and
// keeps the record, which an open that can write ends later.
TEST_F(ProjectWherever, AReadOnlyFolderOpensTheVersionThatStandsWhole) {
    fs::permissions(work.path(), fs::perms::all);
    const fs::path caseHome = work / "home";
    fs::create_directories(caseHome);
    ASSERT_TRUE(give_to_case_user(caseHome));
    ScopedEnv caseEnv{"HOME", caseHome.string()};
    for (const auto& [stop, whole] : {std::pair<std::string, std::string>{"staged", "old"}, {"committed", "new"}}) {
        SCOPED_TRACE(stop);
        fs::remove_all(folder);
        fs::create_directories(folder);
        ASSERT_TRUE(give_to_case_user(folder));
        ASSERT_EQ(as_case_user([&] {
                      if (!save(trip, version("old")).ok()) return 1;
                      kill_save_at(trip, version("new"), stop, 1);
                      return ::testing::Test::HasFailure() ? 2 : 0;
                  }),
                  0);
        const auto hidden = hidden_under(folder);
        ASSERT_FALSE(hidden.empty());
        for (const fs::path& f : {folder, folder / "Trip.assets/vectors", folder / "Trip.assets/preview"})
            fs::permissions(f, fs::perms(0555));
        EXPECT_EQ(as_case_user([&] { return opened_version(trip) == whole ? 0 : 1; }), 0);
        EXPECT_EQ(hidden_under(folder), hidden);
        EXPECT_EQ(save_records_under(caseHome).size(), 1u);
        for (const fs::path& f : {folder, folder / "Trip.assets/vectors", folder / "Trip.assets/preview"})
            fs::permissions(f, fs::perms(0755));
        EXPECT_EQ(as_case_user([&] { return opened_version(trip) == whole ? 0 : 1; }), 0);
        EXPECT_EQ(hidden_under(folder), std::vector<std::string>{});
        EXPECT_EQ(save_records_under(caseHome), std::vector<std::string>{});
    }
}

// An import that dies with its file written under its hidden name leaves
// nothing for good: the next open removes the file and the record.
TEST_F(ProjectWherever, ACrashedImportLeavesNothing) {
    ASSERT_TRUE(save(trip, version("old")).ok());
    EXPECT_EQ(in_child([&] {
                  set_commit_step_hook([](std::string_view step) {
                      if (step == "imported") ::_exit(42);
                  });
                  (void)store_project_vector_asset({trip.string(), "local", "a.geojson", "{}"});
                  return 0;
              }),
              42);
    ASSERT_EQ(hidden_under(folder).size(), 1u);
    EXPECT_EQ(opened_version(trip), "old");
    expect_nothing_left(folder);
}

} // namespace

// A window looking at the records (while it opens another project) never
// makes one look like a running save's: two opens at once of the cut
// project, meanwhile, both settle it first and open one version whole.
TEST_F(ProjectWherever, ALookAtARecordIsNeverTakenForARunningSave) {
    ASSERT_TRUE(save(trip, version("old")).ok());
    kill_save_at(trip, version("new"), "placed", 2);
    const auto records = save_records_under(home.path());
    ASSERT_EQ(records.size(), 1u);
    auto state = open_save_state();
    ASSERT_TRUE(state.ok()) << state.error();
    StateRecord looking;
    ASSERT_EQ(look_at_record(state.value().fd.get(), records[0], looking), Looked::Dead);

    pid_t opens[2];
    for (pid_t& child : opens)
        if ((child = ::fork()) == 0) ::_exit(opened_version(trip) == "old" ? 0 : 1);
    for (pid_t child : opens) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    looking.fd.reset();
    expect_nothing_left(folder);
}

// After a cut, a layer edited in place to a text of the same size keeps
// its inode: it is later work, kept, not the save's own file undone.
TEST_F(ProjectWherever, AnEditThatKeepsSizeAndInodeIsKept) {
    ASSERT_TRUE(save(trip, version("old")).ok());
    kill_save_at(trip, version("new"), "placed", 2);
    const fs::path roads = folder / "Trip.assets/vectors/roads.geojson";
    ASSERT_EQ(read_file(roads), "new roads");
    struct stat before;
    ASSERT_EQ(::stat(roads.c_str(), &before), 0);
    {
        vr::storage::UniqueFd fd(::open(roads.c_str(), O_WRONLY | O_CLOEXEC));
        ASSERT_EQ(::pwrite(fd.get(), "NEW", 3, 0), 3);
    }
    ASSERT_TRUE(open_project_file(trip.string()).ok());
    struct stat after;
    ASSERT_EQ(::stat(roads.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(read_file(roads), "NEW roads");
    EXPECT_EQ(read_file(folder / "Trip.assets/preview/thumbnail.jpg"), "old picture");
    expect_nothing_left(folder);
}

// A cut save's hidden files that no record here can settle (a copy of the
// folder opened after the original settled, or the project opened with
// another state): the project opens with the notice beside it, and nothing
// is moved or removed.
TEST_F(ProjectWherever, HiddenFilesNoRecordCanSettleAreTold) {
    const fs::path copy = work / "copy";
    ScratchDir otherState;
    const struct {
        const char* what;
        std::function<fs::path()> reach;
    } cases[] = {
        {"a copy opened after the original",
         [&] {
             EXPECT_EQ(std::system(("cp -a '" + folder.string() + "' '" + copy.string() + "'").c_str()), 0);
             EXPECT_EQ(opened_version(trip), "old");
             return copy;
         }},
        {"another state", [&] {
             ::setenv("XDG_STATE_HOME", otherState.path().c_str(), 1);
             return folder;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        fs::remove_all(copy);
        ASSERT_TRUE(save(trip, version("old")).ok());
        kill_save_at(trip, version("new"), "placed", 2);
        const fs::path where = c.reach();
        const auto before = tree_of(where);
        ASSERT_FALSE(hidden_under(where).empty());
        auto opened = open_project_file((where / "Trip.skyloom").string());
        ::unsetenv("XDG_STATE_HOME");
        ASSERT_TRUE(opened.ok()) << opened.error();
        EXPECT_EQ(opened.value().notice, unsettled_files_notice());
        EXPECT_EQ(tree_of(where), before);
    }
    // A whole project is told nothing.
    fs::remove_all(folder);
    ASSERT_TRUE(save(trip, version("old")).ok());
    EXPECT_EQ(open_project_file(trip.string()).value().notice, std::nullopt);
}

// In a shared folder with the sticky bit, a file that another user planted
// under a cut save's hidden name (anyone who lists the folder sees its id)
// is left alone: the victim's opens and saves go on.
TEST_F(ProjectWherever, AHiddenNameAnotherUserOwnsIsNeverTheSaves) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a file of another user's is planted by root, for a case run as a user without privileges";
    const fs::path shared = work / "shared", project = shared / "Trip.skyloom";
    fs::permissions(work.path(), fs::perms(0755));
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms(01777));
    ASSERT_TRUE(give_to_case_user(home.path()));
    ASSERT_EQ(as_case_user([&] {
                  if (!save(project, version("old")).ok()) return 1;
                  kill_save_at(project, version("new"), "placed", 2);
                  return ::testing::Test::HasFailure() ? 2 : 0;
              }),
              0);
    const auto records = save_records_under(home.path());
    ASSERT_EQ(records.size(), 1u);
    const std::string planted = hidden_file_name(*save_record_id(records[0]), 99);
    write_file(shared / planted, "planted");
    EXPECT_EQ(as_case_user([&] {
                  if (opened_version(project) != "old") return 1;
                  auto later = save(project, version("later"));
                  if (!later.ok()) return 2;
                  return opened_version(project) == "later" ? 0 : 3;
              }),
              0);
    EXPECT_EQ(read_file(shared / planted), "planted");
}

// A record whose commit has a line that cannot be read (not its first: a
// record may end there) is removed with the staged copies its lines
// identify.
TEST_F(ProjectWherever, ARecordWithAnUnreadableCommitLineTakesItsStagedCopiesWithIt) {
    ASSERT_TRUE(save(trip, version("old")).ok());
    kill_save_at(trip, version("new"), "recorded", 1);
    const fs::path record = only_record();
    std::string text = read_file(record);
    const std::size_t commit = text.find("\ncommit\t", text.find("\ncommit\t") + 1);
    ASSERT_NE(commit, std::string::npos);
    text[commit + 2] = 'x';
    write_file(record, text);
    ASSERT_FALSE(hidden_under(folder).empty());
    EXPECT_EQ(opened_version(trip), "old");
    expect_nothing_left(folder);
}

// A save or an import whose record cannot be kept says which it is.
TEST_F(ProjectWherever, ARecordThatCannotBeKeptNamesWhatKeepsIt) {
    ASSERT_TRUE(save(trip, version("old")).ok());
    write_file(work / "state", "a file in the way");
    ScopedEnv blocked{"XDG_STATE_HOME", (work / "state").string()};
    auto saved = save(trip, version("new"));
    auto imported = store_project_vector_asset({trip.string(), "local", "a.geojson", "{}"});
    ASSERT_FALSE(saved.ok());
    ASSERT_FALSE(imported.ok());
    EXPECT_TRUE(saved.error().starts_with("Cannot keep the record of a save in ")) << saved.error();
    EXPECT_TRUE(imported.error().starts_with("Cannot keep the record of an import in ")) << imported.error();
}
