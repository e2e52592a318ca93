// A save either leaves a project that opens, or changes nothing: what it
// writes is staged and checked as opening reads it before anything is put in
// place. Each refusal below leaves the previous version byte-identical, the
// in-place assets and the thumbnail as they were, and no new file or folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "scratch.hpp"
#include "storage/base64.hpp"
#include "storage/commands.hpp"
#include "storage/save_record.hpp"
#include "storage/json_reader.hpp"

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

// A saved project with a thumbnail and a vector asset stored in place, and
// a way to check that a refused save left all of it as it was.
class SavedProject : public ::testing::Test {
protected:
    ScratchDir home;
    ScopedEnv env{"HOME", home.path().string()};
    ScratchDir work;
    fs::path project = work / "Tour.skyloom";
    Json saved;                       // the document the first save answered
    std::vector<std::string> before;  // the folder after it

    void SetUp() override {
        Json document = {{"name", "Tour"},
                         {"thumbnailDataUrl", make_data_url("image/png", "old picture")},
                         {"assets", Json::array({{{"kind", "geojson"}, {"name", "roads.geojson"}, {"sourceText", "old roads"}}})}};
        auto first = save_project_file({project.string(), "Tour", document});
        ASSERT_TRUE(first.ok()) << first.error();
        saved = Json::parse(first.value().document.text);
        before = tree_of(work.path());
    }

    // The save of `document` is refused with `error`, and nothing changed.
    void expect_refused(Json document, const std::string& error) {
        auto refused = save_project_file({project.string(), "Tour", std::move(document)});
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error(), error);
        EXPECT_EQ(tree_of(work.path()), before);
        auto reopened = open_project_file(project.string());
        ASSERT_TRUE(reopened.ok()) << reopened.error();
        EXPECT_EQ(Json::parse(reopened.value().document.text), saved);
    }

    // The saved document with a new thumbnail, its stored asset's text
    // changed, and `more` assets after it.
    Json changed(const Json& more) const {
        Json document = saved;
        document["thumbnailDataUrl"] = make_data_url("image/jpeg", "new picture");
        document["assets"][0]["sourceText"] = "new roads";
        document["assets"][0]["sourceDataUrl"] = "data:,";
        for (const auto& asset : more) document["assets"].push_back(asset);
        return document;
    }
};

// A document nested 127 levels deep whose deepest array holds `leaves`
// numbers: written with two spaces a level, each number takes a line of some
// 256 bytes.
Json deeply_nested(std::size_t leaves) {
    Json inner = Json::array();
    for (std::size_t k = 0; k < leaves; ++k) inner.push_back(k);
    for (int level = 0; level < 125; ++level) {
        Json outer = Json::array();
        outer.push_back(std::move(inner));
        inner = std::move(outer);
    }
    return inner;
}

} // namespace

// Saves that opening would refuse: the file's indented size, its nesting,
// and vector data that is not UTF-8 (named by the file it comes from).
TEST_F(SavedProject, ASaveThatOpeningWouldRefuseChangesNothing) {
    const std::string file = project.string();
    Json indented = changed(Json::array());
    indented["layers"] = deeply_nested(2'200'000); // some 40 MB sent, 560 MB written
    expect_refused(std::move(indented),
                   file + " would not open: The file is larger than 512 MB, the most that is read whole");

    Json deep = changed(Json::array());
    Json level = Json::array();
    for (int k = 0; k < 127; ++k) level = Json::array({std::move(level)});
    deep["layers"] = std::move(level); // the 128th level, with the document's
    expect_refused(std::move(deep), file + " would not open: recursion limit exceeded at line 135 column 255");

    expect_refused(changed({{{"kind", "geojson"}, {"name", "binary.geojson"},
                             {"sourceDataUrl", make_data_url("application/geo+json", "\xFF\xFE not text")}}}),
                   "binary.geojson would not open: stream did not contain valid UTF-8");
    const char shapes[] = "\x00\x00\x27\x0A\xFF shapes";
    write_file(work / "outside/parcels.shp", std::string(shapes, sizeof shapes - 1));
    before = tree_of(work.path());
    expect_refused(changed({{{"kind", "shp"}, {"name", "parcels.shp"}, {"sourcePath", (work / "outside/parcels.shp").string()}}}),
                   (work / "outside/parcels.shp").string() + " would not open: stream did not contain valid UTF-8");
}

// A save refused part-way, by an asset after others that it would write,
// rewrite or copy: none of them is touched.
TEST_F(SavedProject, ASaveRefusedPartWayTouchesNothing) {
    write_file(work / "outside/photo.png", "photo");
    before = tree_of(work.path());
    const Json written = {{"kind", "geojson"}, {"name", "rivers.geojson"}, {"sourceText", "rivers"}};
    const Json copied = {{"kind", "image"}, {"name", "photo.png"}, {"sourcePath", (work / "outside/photo.png").string()}};
    struct Case {
        Json last;
        std::string error;
    };
    const Case cases[] = {
        {{{"kind", "image"}, {"sourcePath", "gone.png"}}, "Asset source is missing: " + (work / "gone.png").string()},
        {{{"kind", "image"}, {"name", "bad.png"}, {"sourceDataUrl", "no comma"}}, "Invalid embedded asset data"},
        {{{"kind", "audio"}, {"name", std::string("a\0b.mp3", 7)}, {"sourceDataUrl", "data:,"}},
         "An asset's `name` holds a NUL character, which a path cannot contain"},
    };
    for (const auto& c : cases) expect_refused(changed({written, copied, c.last}), c.error);
}

// The check refuses by size before it reads or copies: sixty references to
// one 400 MB file stop at the second, with nothing copied.
TEST_F(SavedProject, TheCheckStopsAtTheFirstFilePastTheRoom) {
    fs::create_directories(work / "outside");
    sparse_file(work / "outside/big.geojson", std::uint64_t(400) << 20);
    before = tree_of(work.path());
    Json assets = Json::array();
    for (int k = 0; k < 60; ++k)
        assets.push_back({{"kind", "geojson"}, {"name", "big.geojson"}, {"sourcePath", (work / "outside/big.geojson").string()}});
    expect_refused(changed(assets), "The text of the asset " + (work / "outside/big.geojson").string() +
                                        " would make the opened project larger than 512 MB, the most that is opened at once");
}

// A save that lands puts every staged file in place: the rewritten asset,
// a copied one under a free name beside a new text of the same stem, and
// the thumbnail; no temporary file stays.
TEST_F(SavedProject, ASaveThatLandsPutsEveryStagedFileInPlace) {
    write_file(work / "outside/roads.geojson", "copied roads");
    auto saved2 = save_project_file(
        {project.string(), "Tour",
         changed({{{"kind", "geojson"}, {"name", "roads.geojson"}, {"sourceText", "second roads"}},
                  {{"kind", "geojson"}, {"name", "roads.geojson"}, {"sourcePath", (work / "outside/roads.geojson").string()}}})});
    ASSERT_TRUE(saved2.ok()) << saved2.error();
    const Json answer = Json::parse(saved2.value().document.text);
    std::vector<std::string> texts;
    for (const auto& asset : answer["assets"]) texts.push_back(read_file(asset["sourcePath"].get<std::string>()));
    EXPECT_EQ(texts, (std::vector<std::string>{"new roads", "second roads", "copied roads"}));
    EXPECT_EQ(answer["assets"][1]["sourceText"], "second roads");
    EXPECT_EQ(answer["thumbnailDataUrl"], make_data_url("image/jpeg", "new picture"));
    EXPECT_EQ(read_file(work / "Tour.assets/preview/thumbnail.jpg"), "new picture");
    for (const auto& entry : fs::recursive_directory_iterator(work.path()))
        EXPECT_FALSE(is_staged_file_name(entry.path().filename().string())) << entry.path();
    auto reopened = open_project_file(project.string());
    ASSERT_TRUE(reopened.ok()) << reopened.error();
    EXPECT_EQ(Json::parse(reopened.value().document.text), answer);
}

// The save's own check reads the text it is about to write exactly as
// opening reads the file: the same failures, without building the tree.
TEST(SaveCheck, TheCheckFailsAsOpeningFails) {
    for (const std::string& text : {std::string("{\"a\": [1, 2"), std::string(128, '[') + std::string(128, ']'),
                                   std::string("{\"a\": \"\\x\"}"), std::string("[1] 2"), std::string("{\"k\": [\"v\", {}]}")}) {
        auto checked = check_json_file_text(text);
        auto parsed = parse_json_file_text(text);
        ASSERT_EQ(checked.ok(), parsed.ok()) << text;
        if (!parsed.ok()) {
            EXPECT_EQ(checked.error(), parsed.error()) << text;
        }
    }
}
