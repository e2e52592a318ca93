/*
 * Saving moves a document's embedded data (the thumbnail data URL, asset texts and data URLs, and
 * asset files kept elsewhere) into a "<stem>.assets" folder beside the project file, and stores
 * relative paths in their place. Opening reads the file back, makes those paths absolute and
 * refills texts and the thumbnail from the stored files. Every answer carries the document as
 * text, and the tests parse it to compare. The fixture points HOME at a scratch folder, so default
 * save paths land there, while a second scratch folder holds the projects. Written bytes and error
 * strings are compared exactly, since both reach the user.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include "fake_picker.hpp"
#include "storage/base64.hpp"
#include "storage/commands.hpp"
#include "storage/save_record.hpp"
#include "storage/project_save.hpp"

namespace fs = std::filesystem;
using namespace vr::storage;
using vr::Json;
using vr::test::FakePicker;
using vr::test::read_file;
using vr::test::ScopedEnv;
using vr::test::ScratchDir;
using vr::test::write_file;

namespace {

// Both hold bytes outside ASCII, so a round trip through base64 and the assets folder that altered
// any byte would show in the comparisons.
const std::string kJpeg = "\xFF\xD8\xFF\xE0 jpeg";
const std::string kPng = "\x89PNG png";

// Only regular files are listed, so folders that saving creates are not counted. The names are
// relative to `folder` and sorted, so a comparison does not depend on the order in which
// directories are walked.
std::vector<std::string> files_under(const fs::path& folder) {
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), folder).string());
    std::sort(out.begin(), out.end());
    return out;
}

// The document an answer carries.
Json doc_of(const vr::ProjectFile& file) { return Json::parse(file.document.text); }

// The fields go in the request's order: path, name, document. The default name is the one the
// first test's document also carries.
vr::SaveProjectRequest request(const fs::path& path, Json document, std::string name = "Alps flight") {
    return {path.string(), std::move(name), std::move(document)};
}

// Members are built in declaration order, so `home` already exists when `env` reads its path.
class ProjectFilesTest : public ::testing::Test {
protected:
    ScratchDir home;
    ScopedEnv env{"HOME", home.path().string()};
    ScratchDir work;
};

} // namespace

// The document holds an asset given by text, one by a file outside the project, one by data URL,
// one by both text and data URL, one whose sourcePath is not a string, and an entry that is not an
// object.
TEST_F(ProjectFilesTest, SaveWritesAssetsBesideAndOpenGivesTheSameDocumentBack) {
    write_file(work / "outside/photo.JPG", "photo bytes");
    fs::path project = work / "projects/Alps flight.skyloom";
    Json document = {
        {"version", 3},
        {"name", "Alps flight"},
        {"title", "Z\xC3\xBCrich \xE2\x86\x92 \"Genf\"\n\ttab\x01"},
        {"ratio", 1.5},
        {"empty", Json::object()},
        {"none", Json::array()},
        {"thumbnailDataUrl", make_data_url("image/jpeg", kJpeg)},
        {"assets",
         {
             {{"kind", "kml"}, {"name", "roads.kml"}, {"sourceText", "{\"type\":\"FeatureCollection\"}"}},
             {{"kind", "image"}, {"name", "photo.JPG"}, {"sourcePath", (work / "outside/photo.JPG").string()},
              {"sourceDataUrl", nullptr}},
             {{"kind", "model"}, {"name", "tower.glb"}, {"sourceDataUrl", make_data_url("model/gltf-binary", "glTF")}},
             {{"kind", "geojson"}, {"name", "both.geojson"}, {"sourceText", "{}"}, {"sourceDataUrl", "data:x;base64,AAAA"}},
             {{"note", "nothing to store"}, {"sourcePath", 7}},
             "not an asset",
         }},
    };
    auto saved = save_project_file(request(project, document));
    ASSERT_TRUE(saved.ok()) << saved.error();

    fs::path assets = work / "projects/Alps flight.assets";
    // The kml text is stored under its name with ".geojson" as its extension, while the image
    // keeps its capitalised extension. The entry with a number as its sourcePath and the string
    // entry store nothing.
    EXPECT_EQ(files_under(assets), (std::vector<std::string>{"images/photo.JPG", "models/tower.glb",
                                                             "preview/thumbnail.jpg", "vectors/both.geojson",
                                                             "vectors/roads.geojson"}));
    EXPECT_EQ(read_file(assets / "preview/thumbnail.jpg"), kJpeg);
    EXPECT_EQ(read_file(assets / "images/photo.JPG"), "photo bytes");
    // The outside file is copied, not moved.
    EXPECT_EQ(read_file(work / "outside/photo.JPG"), "photo bytes");
    EXPECT_EQ(read_file(assets / "models/tower.glb"), "glTF");
    // An asset with both text and data URL is stored from its text.
    EXPECT_EQ(read_file(assets / "vectors/both.geojson"), "{}");

    // The stored text: sorted keys, two spaces, UTF-8 kept, only required escapes, no final newline.
    std::string stored = read_file(project);
    EXPECT_EQ(stored.substr(0, 2), "{\n");
    EXPECT_NE(stored.back(), '\n');
    // Keys are sorted, and the stored path is relative to the project's folder, beginning with the
    // assets folder's name.
    EXPECT_NE(stored.find("  \"assets\": [\n    {\n      \"kind\": \"kml\",\n      \"name\": \"roads.kml\",\n"
                          "      \"sourcePath\": \"Alps flight.assets/vectors/roads.geojson\"\n    },"),
              std::string::npos)
        << stored;
    EXPECT_NE(stored.find("\"empty\": {},\n"), std::string::npos);
    EXPECT_NE(stored.find("\"none\": [],\n"), std::string::npos);
    EXPECT_NE(stored.find("\"ratio\": 1.5,\n"), std::string::npos);
    EXPECT_NE(stored.find("\"thumbnailPath\": \"Alps flight.assets/preview/thumbnail.jpg\",\n"), std::string::npos);
    EXPECT_NE(stored.find("\"title\": \"Z\xC3\xBCrich \xE2\x86\x92 \\\"Genf\\\"\\n\\ttab\\u0001\""), std::string::npos);
    EXPECT_EQ(stored.find("thumbnailDataUrl"), std::string::npos);
    EXPECT_EQ(stored.find("sourceText"), std::string::npos);
    EXPECT_EQ(stored.find("sourceDataUrl"), std::string::npos);
    Json onDisk = Json::parse(stored);
    // A sourcePath that was not a string is dropped, not kept.
    EXPECT_FALSE(onDisk["assets"][4].contains("sourcePath"));
    EXPECT_EQ(onDisk["assets"][5], "not an asset");

    // The answer is what opening gives.
    auto opened = open_project_file(project.string());
    ASSERT_TRUE(opened.ok()) << opened.error();
    // Saving answers with what opening would give, so the caller sees one document either way.
    EXPECT_EQ(opened.value().document.text, saved.value().document.text);
    EXPECT_EQ(opened.value().name, "Alps flight");
    EXPECT_EQ(opened.value().fileName, "Alps flight.skyloom");
    EXPECT_EQ(opened.value().path, project.string());
    const Json doc = doc_of(opened.value());
    EXPECT_EQ(opened.value().document.text, doc.dump()); // written as the library writes it
    EXPECT_EQ(doc["thumbnailDataUrl"], make_data_url("image/jpeg", kJpeg));
    // Opening resolves relative paths against the project's folder.
    EXPECT_EQ(doc["assets"][0]["sourcePath"], (assets / "vectors/roads.geojson").string());
    EXPECT_EQ(doc["assets"][0]["sourceText"], "{\"type\":\"FeatureCollection\"}");
    EXPECT_EQ(doc["assets"][1]["sourcePath"], (assets / "images/photo.JPG").string());
    // The image comes back as a path only, with no text or data URL refilled.
    EXPECT_FALSE(doc["assets"][1].contains("sourceText"));
    EXPECT_FALSE(doc["assets"][1].contains("sourceDataUrl"));

    // Saving the opened document again rewrites in place and copies nothing.
    Json edited = doc;
    edited["assets"][0]["sourceText"] = "{\"edited\":true}";
    auto again = save_project_file(request(project, edited));
    ASSERT_TRUE(again.ok()) << again.error();
    // Still five files, so no renamed copies were made. Since sourceText is never stored inline,
    // changing it leaves the project file's bytes as they were.
    EXPECT_EQ(files_under(assets).size(), 5u);
    EXPECT_EQ(read_file(assets / "vectors/roads.geojson"), "{\"edited\":true}");
    EXPECT_EQ(read_file(project), stored); // same relative paths as before
}

TEST_F(ProjectFilesTest, ThumbnailKindsAndRefusals) {
    fs::path project = work / "t.skyloom";
    struct Case { std::string url; std::string file; std::string error; };
    // A media type in capitals is not taken for JPEG, so the file is named thumbnail.png. A URL
    // without a comma is refused by the project's own check. The newline (byte 10) at offset 4 of
    // the base64 part is refused with the decoder's message.
    const Case cases[] = {
        {make_data_url("image/jpeg", kJpeg), "thumbnail.jpg", ""},
        {make_data_url("image/png", kPng), "thumbnail.png", ""},
        {make_data_url("IMAGE/JPEG", kJpeg), "thumbnail.png", ""},
        {"", "", "Invalid project thumbnail data"},
        {"data:image/png;base64", "", "Invalid project thumbnail data"},
        {"data:image/png;base64,iVBO\nRw==", "", "Invalid symbol 10, offset 4."},
    };
    for (const auto& c : cases) {
        auto saved = save_project_file(request(project, {{"thumbnailDataUrl", c.url}}));
        if (c.error.empty()) {
            ASSERT_TRUE(saved.ok()) << saved.error();
            EXPECT_EQ(doc_of(saved.value())["thumbnailPath"], "t.assets/preview/" + c.file);
            // Fifteen characters hold "data:image/jpeg" whole and "data:image/png;" whole, so the
            // kind is told apart without comparing the payload.
            EXPECT_EQ(doc_of(saved.value())["thumbnailDataUrl"].get<std::string>().substr(0, 15),
                      c.file == "thumbnail.jpg" ? "data:image/jpeg" : "data:image/png;");
        } else {
            ASSERT_FALSE(saved.ok()) << c.url;
            EXPECT_EQ(saved.error(), c.error);
        }
    }
    // A null thumbnail is dropped and the stored path stays.
    auto kept = save_project_file(request(project, {{"thumbnailDataUrl", nullptr}, {"thumbnailPath", "t.assets/preview/thumbnail.png"}}));
    // The refilled URL takes its media type from the file's extension, not its bytes, and
    // thumbnail.png still holds the JPEG written by the capitalised case.
    ASSERT_TRUE(kept.ok());
    // (the last thumbnail written was the JPEG whose media type was in capitals)
    EXPECT_EQ(doc_of(kept.value())["thumbnailDataUrl"], make_data_url("image/png", kJpeg));
}

// A refused save writes nothing, and a save that fails part-way leaves the earlier files as they
// were.
TEST_F(ProjectFilesTest, AFailedSaveLeavesThePreviousFileWhole) {
    fs::path project = work / "keep.skyloom";
    ASSERT_TRUE(save_project_file(request(project, {{"name", "first"}})).ok());
    std::string before = read_file(project);

    // A missing asset source stops the save before the file is written.
    auto missing = save_project_file(request(project, {{"assets", {{{"kind", "image"}, {"sourcePath", "gone.png"}}}}}));
    ASSERT_FALSE(missing.ok());
    // The relative source is resolved against the project's folder, and the error names the
    // absolute path.
    EXPECT_EQ(missing.error(), "Asset source is missing: " + (work / "gone.png").string());
    EXPECT_EQ(read_file(project), before);

    // Writes that fail half-way (the file size limit) leave the old project
    // file and the old asset file whole, and no temporary file.
    write_file(work / "keep.assets/vectors/roads.geojson", "old roads");
    // One MiB, far above the 64 KiB limit set below, so the project write in one case and the
    // asset write in the other fail part-way.
    std::string big(1 << 20, 'x');
    Json bigName = {{"name", big}};
    Json bigAsset = {{"assets", {{{"kind", "geojson"}, {"sourcePath", "keep.assets/vectors/roads.geojson"}, {"sourceText", big}}}}};
    for (const Json* document : {&bigName, &bigAsset}) {
        struct rlimit old;
        ::getrlimit(RLIMIT_FSIZE, &old);
        // Ignoring SIGXFSZ makes an oversized write fail with EFBIG (error 27) instead of ending
        // the process.
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        small.rlim_cur = 64 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &small);
        auto failed = save_project_file(request(project, *document));
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error(), "File too large (os error 27)");
        EXPECT_EQ(read_file(project), before);
        EXPECT_EQ(read_file(work / "keep.assets/vectors/roads.geojson"), "old roads");
        // A staged file left anywhere under the work folder would mean the write was not cleaned
        // up.
        for (auto& e : fs::recursive_directory_iterator(work.path()))
            EXPECT_FALSE(is_staged_file_name(e.path().filename().string())) << e.path();
    }
}

// A path that climbs out of the assets folder is not written through. The text is stored as a new
// file named after the asset, and the stored path is changed to match. A path whose ".." stays
// inside is normalised and kept, with no copy made.
TEST_F(ProjectFilesTest, OnlyPathsThatStayInsideTheAssetsFolderAreRewrittenInPlace) {
    fs::path project = work / "p/a.skyloom";
    write_file(work / "p/a.assets/vectors/kept.geojson", "old");
    write_file(work / "victim.geojson", "must not change");
    write_file(work / "p/a.assets/images/pic.png", "pic");
    Json document = {{"assets",
                      {{{"kind", "geojson"}, {"name", "kept.geojson"}, {"sourcePath", "a.assets/vectors/kept.geojson"}, {"sourceText", "new"}},
                       {{"kind", "geojson"}, {"name", "escape.geojson"}, {"sourcePath", "a.assets/../../victim.geojson"}, {"sourceText", "evil"}},
                       {{"kind", "image"}, {"name", "pic.png"}, {"sourcePath", "a.assets/vectors/../images/pic.png"}}}}};
    auto saved = save_project_file(request(project, document));
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(read_file(work / "p/a.assets/vectors/kept.geojson"), "new");
    EXPECT_EQ(read_file(work / "victim.geojson"), "must not change");
    EXPECT_EQ(read_file(work / "p/a.assets/vectors/escape.geojson"), "evil");
    Json stored = Json::parse(read_file(project));
    EXPECT_EQ(stored["assets"][0]["sourcePath"], "a.assets/vectors/kept.geojson");
    EXPECT_EQ(stored["assets"][1]["sourcePath"], "a.assets/vectors/escape.geojson");
    EXPECT_EQ(stored["assets"][2]["sourcePath"], "a.assets/images/pic.png");
    EXPECT_FALSE(fs::exists(work / "p/a.assets/images/pic-2.png"));
}

// The colon is replaced by "-" only in the file name; the answer's name keeps it. A second save
// with the same name takes " (2)" rather than overwriting.
TEST_F(ProjectFilesTest, SaveWithoutPathUsesFreeNamesInTheProjectsFolder) {
    fs::path projects = home / "Documents/Vistaroam/Projects";
    for (const char* expected : {"My Flight- Alps.skyloom", "My Flight- Alps (2).skyloom"}) {
        auto saved = save_project_file({std::nullopt, "My Flight: Alps", Json::object()});
        ASSERT_TRUE(saved.ok()) << saved.error();
        EXPECT_EQ(saved.value().path, (projects / expected).string());
        EXPECT_EQ(saved.value().name, "My Flight: Alps");
        EXPECT_TRUE(fs::exists(projects / expected));
    }
    // An explicit path keeps its extension; its assets folder follows the stem.
    auto json = save_project_file(request(work / "plain.json", {{"thumbnailDataUrl", make_data_url("image/png", kPng)}}));
    ASSERT_TRUE(json.ok());
    EXPECT_TRUE(fs::exists(work / "plain.json"));
    EXPECT_TRUE(fs::exists(work / "plain.assets/preview/thumbnail.png"));
    // An array document is written as it is.
    auto array = save_project_file(request(work / "arr.skyloom", Json::array({1, "two"})));
    ASSERT_TRUE(array.ok());
    // An array is stored in the same two-space layout, with no final newline.
    EXPECT_EQ(read_file(work / "arr.skyloom"), "[\n  1,\n  \"two\"\n]");
}

// The picked path has no extension, so ".skyloom" is added. Its stem "Summit" replaces both the
// request's name and the document's name field, and the request's own path is not used.
TEST_F(ProjectFilesTest, SaveAsTakesTheChosenPathAndItsStemAsName) {
    fs::path chosen = work / "chosen/Summit";
    FakePicker picker(chosen.string() + "\n");
    auto saved = save_project_file_as({std::string("/ignored.skyloom"), "Alps", {{"name", "Alps"}}});
    ASSERT_TRUE(saved.ok()) << saved.error();
    ASSERT_TRUE(saved.value().has_value());
    EXPECT_EQ(saved.value()->path, chosen.string() + ".skyloom");
    EXPECT_EQ(saved.value()->name, "Summit");
    EXPECT_EQ(doc_of(*saved.value())["name"], "Summit");
    EXPECT_EQ(Json::parse(read_file(work / "chosen/Summit.skyloom"))["name"], "Summit");
    EXPECT_FALSE(fs::exists("/ignored.skyloom"));

    // When the picker gives no path, saving as succeeds with an empty answer rather than an error.
    FakePicker cancelled("", 1);
    auto none = save_project_file_as({std::nullopt, "Alps", Json::object()});
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none.value().has_value());
}

// An empty name field is kept and not replaced by the stem. Without one, even for an array, the
// name is the stem.
TEST_F(ProjectFilesTest, OpenNamesTheProjectAndRefillsTexts) {
    write_file(work / "named.skyloom", R"({"name": ""})");
    write_file(work / "stem.skyloom", R"({"version": 1})");
    write_file(work / "list.skyloom", R"([1, 2])");
    write_file(work / "kept.skyloom", R"({"thumbnailDataUrl": "hand-made", "thumbnailPath": "x.png"})");
    write_file(work / "caps.skyloom", R"({"thumbnailPath": "caps.assets/preview/thumbnail.JPG"})");
    write_file(work / "caps.assets/preview/thumbnail.JPG", kJpeg);
    write_file(work / "gone.skyloom", R"({"thumbnailPath": "nowhere.png", "assets": [{"kind": "GeoJSON", "sourcePath": "x.geojson", "sourceDataUrl": "d"}, {"kind": "geojson", "sourcePath": "/missing.geojson", "sourceText": "kept"}]})");
    struct Case { std::string file, name; Json check; };
    EXPECT_EQ(open_project_file((work / "named.skyloom").string()).value().name, "");
    EXPECT_EQ(open_project_file((work / "stem.skyloom").string()).value().name, "stem");
    auto list = open_project_file((work / "list.skyloom").string()).value();
    EXPECT_EQ(list.name, "list");
    EXPECT_EQ(doc_of(list), Json::array({1, 2}));
    // A data URL already in the file wins over its thumbnailPath.
    EXPECT_EQ(doc_of(open_project_file((work / "kept.skyloom").string()).value())["thumbnailDataUrl"], "hand-made");
    // On opening, the capitalised ".JPG" extension still gives image/jpeg.
    EXPECT_EQ(doc_of(open_project_file((work / "caps.skyloom").string()).value())["thumbnailDataUrl"],
              make_data_url("image/jpeg", kJpeg));
    // A missing thumbnail or asset file does not fail the open. The thumbnail URL is simply left
    // out, a stored sourceDataUrl is removed, and a stored sourceText is kept.
    auto gone = doc_of(open_project_file((work / "gone.skyloom").string()).value());
    EXPECT_FALSE(gone.contains("thumbnailDataUrl"));
    EXPECT_EQ(gone["assets"][0], Json({{"kind", "GeoJSON"}, {"sourcePath", (work / "x.geojson").string()}}));
    EXPECT_EQ(gone["assets"][1]["sourceText"], "kept");
}

// A BOM is not skipped but fails parsing at its first byte, and a second document after the first
// is refused. An asset's file is read as text even when it is a shapefile, so its non-UTF-8 bytes
// refuse the whole open. An empty path and a folder fail with the system's error text.
TEST_F(ProjectFilesTest, OpenFailures) {
    write_file(work / "bom.skyloom", "\xEF\xBB\xBF{}");
    write_file(work / "two.skyloom", "{}\n{}");
    write_file(work / "utf16.skyloom", std::string("{\0}", 3) + "\xFF");
    write_file(work / "shape.skyloom", R"({"assets": [{"kind": "shp", "sourcePath": "roads.shp"}]})");
    write_file(work / "roads.shp", std::string("\x00\x00\x27\x0a\xff\xfe", 6));
    struct Case { std::string file, error; };
    const Case cases[] = {
        {"bom.skyloom", "expected value at line 1 column 1"},
        {"two.skyloom", "trailing characters at line 2 column 1"},
        {"utf16.skyloom", "stream did not contain valid UTF-8"},
        {"shape.skyloom", "stream did not contain valid UTF-8"},
        {"absent.skyloom", "No such file or directory (os error 2)"},
        {"", "No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        auto opened = open_project_file(c.file.empty() ? "" : (work / c.file).string());
        ASSERT_FALSE(opened.ok()) << c.file;
        EXPECT_EQ(opened.error(), c.error) << c.file;
    }
    auto folder = open_project_file(work.path().string());
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error(), "Is a directory (os error 21)");
}

// The folder is created but not the file. Because nothing exists at the path afterwards, asking
// again gives the same free name.
TEST_F(ProjectFilesTest, DefaultSavePathIsFreeAndCreatesOnlyTheFolder) {
    fs::path projects = home / "Documents/Vistaroam/Projects";
    auto first = default_project_save_path("My Flight: Alps");
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ(first.value(), (projects / "My Flight- Alps.skyloom").string());
    EXPECT_TRUE(fs::is_directory(projects));
    EXPECT_EQ(default_project_save_path("My Flight: Alps").value(), first.value());
    EXPECT_FALSE(fs::exists(first.value()));
}

// Whole doubles keep ".0" up to 1e15 and switch to an exponent at 1e16. Small values stay plain
// down to 0.00001 and switch at 1e-6. Exponents carry no "+" or padding, and integers cover both
// 64-bit ends. Keys are sorted ("a" before "b"), and empty containers stay on one line.
TEST(ProjectFileText, NumbersInTheirShortestFormAndLayout) {
    struct Case { Json value; const char* text; };
    const Case cases[] = {
        {Json(0.0), "0.0"}, {Json(-0.0), "-0.0"}, {Json(1.5), "1.5"}, {Json(0.1), "0.1"},
        {Json(1e15), "1000000000000000.0"}, {Json(1e16), "1e16"}, {Json(1.5e16), "1.5e16"},
        {Json(123.456), "123.456"}, {Json(0.00001), "0.00001"}, {Json(1e-6), "1e-6"}, {Json(1.5e-7), "1.5e-7"},
        {Json(1e300), "1e300"}, {Json(-2.5e-300), "-2.5e-300"}, {Json(18446744073709551615ull), "18446744073709551615"},
        {Json(-9223372036854775807ll - 1), "-9223372036854775808"}, {Json(true), "true"}, {Json(nullptr), "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(project_file_text(c.value), c.text) << c.text;
    Json nested = {{"b", {{"y", Json::array()}, {"x", {1, {{"k", "v"}}}}}}, {"a", Json::object()}};
    EXPECT_EQ(project_file_text(nested),
              "{\n  \"a\": {},\n  \"b\": {\n    \"x\": [\n      1,\n      {\n        \"k\": \"v\"\n      }\n    ],\n"
              "    \"y\": []\n  }\n}");
}
