// An open reads the project's own files (the project file, and what lies in
// its assets folder through real folders) in the folder's turn, and files
// elsewhere (a link in the assets folder leads elsewhere too), which may lie
// on a share that stops answering, only once it has given the turn back:
// such a read never holds up another window's save or open. What the open
// answers and refuses does not depend on where the files lie.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "child_runs.hpp"
#include "scratch.hpp"
#include "storage/answer_size.hpp"
#include "storage/commands.hpp"
#include "storage/project_folder.hpp"
#include "storage/project_open.hpp"

using namespace vr;
using namespace vr::storage;
namespace fs = std::filesystem;

namespace {

// Whether another window could take the project folder's turn right now.
bool turn_is_free(const fs::path& project) {
    auto folder = open_project_folder(project);
    if (!folder) return false;
    return take_folder_turn(folder.value(), TurnUse::Write).ok();
}

// Replaces `file` with `bytes` as a save does: written beside it, then
// renamed over it.
void replace_as_a_save_does(const fs::path& file, const std::string& bytes) {
    fs::path staged = file;
    staged += ".staged";
    test::write_file(staged, bytes);
    fs::rename(staged, file);
}

// What the hooks saw: each read of a file, and whether the turn was free.
struct Seen {
    static inline fs::path project;
    static inline fs::path outside;
    static inline std::vector<fs::path> replaced; // by a save once the outside layer is first read
    static inline std::vector<std::string> reads;

    static void note(const char* read, const fs::path& file) {
        reads.push_back(std::string(read) + " " + file.filename().string() + (turn_is_free(project) ? ": free" : ": held"));
        if (read == std::string("count") && file == outside)
            for (const fs::path& own : replaced) replace_as_a_save_does(own, "version 2");
    }
};

class OpenOutsideFiles : public ::testing::Test {
protected:
    void SetUp() override { set_folder_turn_wait(std::chrono::milliseconds(100)); }
    void TearDown() override {
        set_text_count_hook(nullptr);
        set_text_reread_hook(nullptr);
        set_folder_turn_wait(kFolderTurnWait);
    }

    test::ScratchDir scratch;
    test::ScopedEnv home{"HOME", scratch.path().string()};
    test::ScopedEnv state{"XDG_STATE_HOME", std::nullopt};
    const fs::path work = scratch / "work";
    const fs::path share = scratch / "share";
    const fs::path project = work / "p.skyloom";
};

// A layer in the assets folder is counted while the open holds the turn, a
// layer on a "share" with the turn free. A save that replaces the project's
// own files once the turn is free does not reach the answer: the open
// answers the version it read in the turn, whole, as it did before.
TEST_F(OpenOutsideFiles, AreReadWithTheTurnGivenBackWhileTheProjectsOwnAreReadInIt) {
    const fs::path inside = work / "p.assets/vectors/in.geojson";
    const fs::path thumbnail = work / "p.assets/preview/thumbnail.png";
    const fs::path outside = share / "out.geojson";
    test::write_file(inside, "{\"version\":1}");
    test::write_file(thumbnail, "PNG1");
    test::write_file(outside, "{\"shared\":true}");
    const Json stored = {{"name", "p"},
                         {"thumbnailPath", "p.assets/preview/thumbnail.png"},
                         {"assets", Json::array({{{"kind", "geojson"}, {"sourcePath", "p.assets/vectors/in.geojson"}},
                                                 {{"kind", "kml"}, {"sourcePath", outside.string()}}})}};
    test::write_file(project, stored.dump());
    Seen::project = project;
    Seen::outside = outside;
    Seen::replaced = {inside, thumbnail};
    Seen::reads.clear();
    set_text_count_hook([](const fs::path& file) { Seen::note("count", file); });
    set_text_reread_hook([](const fs::path& file) { Seen::note("reread", file); });

    auto opened = open_project_file(project.string());
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ(Seen::reads, (std::vector<std::string>{"count in.geojson: held", "count out.geojson: free",
                                                     "reread in.geojson: free", "reread out.geojson: free"}));
    const Json answered = {
        {"name", "p"},
        {"thumbnailPath", "p.assets/preview/thumbnail.png"},
        {"thumbnailDataUrl", "data:image/png;base64,UE5HMQ=="},
        {"assets", Json::array({{{"kind", "geojson"}, {"sourcePath", inside.string()}, {"sourceText", "{\"version\":1}"}},
                                {{"kind", "kml"}, {"sourcePath", outside.string()}, {"sourceText", "{\"shared\":true}"}}})}};
    EXPECT_EQ(opened.value().document.text, answered.dump());
    EXPECT_TRUE(turn_is_free(project)) << "the open kept the turn";
}

// A layer or thumbnail in the assets folder that is a link, or that lies in
// a linked folder, leads elsewhere (to a share that may stop answering): it
// is read with the turn given back, as files elsewhere are, while a real
// file beside it is still read in the turn. Another window saves while the
// open reads the linked layer; the thumbnail, replaced on the share as the
// open reads a layer that lies there, answers as it is then.
TEST_F(OpenOutsideFiles, ReachedThroughALinkInTheAssetsFolderAreReadWithTheTurnGivenBack) {
    struct Link {
        const char* at;     // in the project folder
        const char* target; // in the share
    };
    struct Case {
        const char* what;
        std::vector<Link> links;
        const char* layer;     // the layer's path in the project folder
        const char* thumbnail; // the thumbnail's
    };
    const Case cases[] = {
        {"files that are links",
         {{"p.assets/vectors/layer.geojson", "layer.geojson"}, {"p.assets/preview/thumbnail.png", "thumbnail.png"}},
         "p.assets/vectors/layer.geojson",
         "p.assets/preview/thumbnail.png"},
        {"files in a linked folder", {{"p.assets/vectors/shared", ""}}, "p.assets/vectors/shared/layer.geojson",
         "p.assets/vectors/shared/thumbnail.png"},
    };
    static fs::path linkedLayer;
    static int saveExit;
    for (const Case& c : cases) {
        fs::remove_all(work);
        fs::remove_all(share);
        const fs::path inside = work / "p.assets/vectors/in.geojson";
        test::write_file(inside, "{\"version\":1}");
        test::write_file(share / "layer.geojson", "{\"shared\":true}");
        test::write_file(share / "thumbnail.png", "PNG1");
        test::write_file(share / "out.kml", "<kml/>");
        for (const Link& link : c.links) {
            fs::create_directories((work / link.at).parent_path());
            fs::create_symlink(share / link.target, work / link.at);
        }
        const Json stored = {{"name", "p"},
                             {"thumbnailPath", c.thumbnail},
                             {"assets", Json::array({{{"kind", "geojson"}, {"sourcePath", "p.assets/vectors/in.geojson"}},
                                                     {{"kind", "gpx"}, {"sourcePath", c.layer}},
                                                     {{"kind", "kml"}, {"sourcePath", (share / "out.kml").string()}}})}};
        test::write_file(project, stored.dump());
        linkedLayer = work / c.layer;
        Seen::project = project;
        Seen::outside = share / "out.kml";
        Seen::replaced = {share / "thumbnail.png"};
        Seen::reads.clear();
        saveExit = -1;
        set_text_count_hook([](const fs::path& file) {
            Seen::note("count", file);
            if (file != linkedLayer) return;
            saveExit = test::in_child([] {
                set_text_count_hook(nullptr);
                auto saved = test::save(Seen::project, Json{{"name", "p"}});
                if (!saved.ok()) std::fprintf(stderr, "the save: %s\n", saved.error().c_str());
                return saved.ok() ? 0 : 1;
            });
        });
        set_text_reread_hook([](const fs::path& file) { Seen::note("reread", file); });

        auto opened = open_project_file(project.string());
        ASSERT_TRUE(opened.ok()) << c.what << ": " << opened.error();
        EXPECT_EQ(Seen::reads, (std::vector<std::string>{"count in.geojson: held", "count layer.geojson: free",
                                                         "count out.kml: free", "reread in.geojson: free",
                                                         "reread layer.geojson: free", "reread out.kml: free"}))
            << c.what;
        EXPECT_EQ(saveExit, 0) << c.what << ": another window's save did not get the turn";
        const Json answered = {
            {"name", "p"},
            {"thumbnailPath", c.thumbnail},
            {"thumbnailDataUrl", "data:image/png;base64,dmVyc2lvbiAy"}, // "version 2"
            {"assets", Json::array({{{"kind", "geojson"}, {"sourcePath", inside.string()}, {"sourceText", "{\"version\":1}"}},
                                    {{"kind", "gpx"},
                                     {"sourcePath", (work / c.layer).string()},
                                     {"sourceText", "{\"shared\":true}"}},
                                    {{"kind", "kml"},
                                     {"sourcePath", (share / "out.kml").string()},
                                     {"sourceText", "<kml/>"}}})}};
        EXPECT_EQ(opened.value().document.text, answered.dump()) << c.what;
        EXPECT_TRUE(turn_is_free(project)) << c.what << ": the open kept the turn";
    }
}

// Each refusal names the same asset, for the same reason, wherever its file
// and the ones before it lie: refusals are decided in the assets' order, a
// file past the room by its size before what it holds. Sparse files: no
// room on the disk (NUL bytes answer as six bytes each).
TEST_F(OpenOutsideFiles, RefuseTheSameAssetWhereverTheirFilesLie) {
    auto nuls = [](const fs::path& file, std::uint64_t bytes) {
        fs::create_directories(file.parent_path());
        test::sparse_file(file, bytes);
    };
    auto notUtf8 = [](const fs::path& file, std::uint64_t bytes) {
        test::write_file(file, "\xFF");
        fs::resize_file(file, bytes);
    };
    using Fill = void (*)(const fs::path&, std::uint64_t);
    struct Layer {
        Fill fill;
        std::uint64_t bytes;
    };
    struct Case {
        const char* what;
        Layer first, second;
        int refused;       // the layer the refusal names, 1 or 2
        bool tooLarge;     // past the room, else not UTF-8
    };
    constexpr std::uint64_t MB = std::uint64_t(1) << 20;
    const Case cases[] = {
        {"the second takes the answer past the room", {nuls, 1 * MB}, {nuls, 90 * MB}, 2, true},
        {"the first is past the room, the second not UTF-8", {nuls, 90 * MB}, {notUtf8, 1}, 1, true},
        {"the first not UTF-8, the second past the room", {notUtf8, 1}, {nuls, 90 * MB}, 1, false},
        {"the second, not UTF-8, is larger than the room the first leaves", {nuls, 50 * MB}, {notUtf8, 250 * MB}, 2,
         true},
    };
    for (const Case& c : cases) {
        for (const bool firstInside : {true, false}) {
            for (const bool secondInside : {true, false}) {
                const fs::path first = firstInside ? work / "p.assets/vectors/first.geojson" : share / "first.geojson";
                const fs::path second = secondInside ? work / "p.assets/vectors/second.gpx" : share / "second.gpx";
                fs::remove_all(work);
                fs::remove_all(share);
                c.first.fill(first, c.first.bytes);
                c.second.fill(second, c.second.bytes);
                test::write_file(project, Json{{"name", "p"},
                                               {"assets", Json::array({{{"kind", "geojson"}, {"sourcePath", first.string()}},
                                                                       {{"kind", "gpx"}, {"sourcePath", second.string()}}})}}
                                              .dump());
                auto opened = open_project_file(project.string());
                const std::string where = std::string(firstInside ? "inside" : "outside") + ", then " +
                                          (secondInside ? "inside" : "outside") + ": " + c.what;
                ASSERT_FALSE(opened.ok()) << where;
                const fs::path& named = c.refused == 1 ? first : second;
                EXPECT_EQ(opened.error(), c.tooLarge ? opened_project_too_large_text(named.string())
                                                     : std::string("stream did not contain valid UTF-8"))
                    << where;
            }
        }
    }
}

} // namespace
