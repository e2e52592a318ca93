/*
 * Tests of importing assets through the multi-file dialog, whose answer is set by FakePicker: the
 * picked paths as output lines, an exit code and an error text, for the dialog shown while the
 * picker lives. pick_asset_files is checked for the kind each extension gives, for which assets
 * carry their text, a base64 data URL of their bytes, or a copy in the assets folder beside the
 * project, and for how a failed file, a cancelled dialog and a failed dialog are answered.
 */
#include <gtest/gtest.h>

#include "fake_picker.hpp"
#include "storage/base64.hpp"
#include "storage/commands.hpp"

namespace fs = std::filesystem;
using namespace vr::storage;
using vr::test::FakePicker;
using vr::test::read_file;
using vr::test::ScratchDir;
using vr::test::write_file;

namespace {
// Builds the picker's output in the form the multi-file dialog reports a choice: one path per
// line, each line ending in a newline.
std::string lines(std::initializer_list<fs::path> paths) {
    std::string out;
    for (const auto& p : paths) out += p.string() + "\n";
    return out;
}
} // namespace

TEST(PickAssetFiles, EachKindHandledAndUnknownOnesSkipped) {
    ScratchDir work;
    write_file(work / "in/DATA.JSON", "{\"type\":\"FeatureCollection\"}");
    write_file(work / "in/route.gpx", "<gpx/>");
    write_file(work / "in/notes.txt", "skipped");
    // The length 4 keeps the leading NUL bytes, which would end a plain C string at once.
    write_file(work / "in/roads.shp", std::string("\x00\x00\x27\x0a", 4));
    write_file(work / "in/roads.dbf", "skipped companion");
    write_file(work / "in/#1 photo.JPG", "jpeg");
    write_file(work / "in/song.flac", std::string(2048, 'f'));
    write_file(work / "in/tower.gltf", "{}");
    write_file(work / "in/noext", "skipped");
    fs::path project = work / "p/Alps.skyloom";
    // Nine files are picked; the .txt, the .dbf companion and the file with no extension are
    // expected to be skipped, leaving six assets in the order picked.
    FakePicker picker(lines({work / "in/DATA.JSON", work / "in/route.gpx", work / "in/notes.txt", work / "in/roads.shp",
                             work / "in/roads.dbf", work / "in/#1 photo.JPG", work / "in/song.flac",
                             work / "in/tower.gltf", work / "in/noext"}));
    auto picked = pick_asset_files(project.string());
    ASSERT_TRUE(picked.ok()) << picked.error();
    const auto& a = picked.value();
    ASSERT_EQ(a.size(), 6u);
    // Extensions match regardless of case, so DATA.JSON is geojson; its path is the picked file
    // itself, not a copy, and its text is carried with no data URL.
    EXPECT_EQ(a[0].kind, "geojson");
    EXPECT_EQ(a[0].fileName, "DATA.JSON");
    EXPECT_EQ(a[0].path, (work / "in/DATA.JSON").string());
    EXPECT_EQ(a[0].sourceText, "{\"type\":\"FeatureCollection\"}");
    EXPECT_EQ(a[0].sourceDataUrl, std::nullopt);
    EXPECT_EQ(a[1].kind, "gpx");
    EXPECT_EQ(a[2].kind, "shp");
    EXPECT_EQ(a[2].sourceText, std::nullopt);
    // A shapefile carries a base64 data URL of its bytes instead of text.
    EXPECT_EQ(a[2].sourceDataUrl, "data:application/octet-stream;base64,AAAnCg==");
    EXPECT_EQ(a[3].kind, "image");
    EXPECT_EQ(a[3].fileName, "#1 photo.JPG");
    // The photo is copied into the images folder beside the project (Alps.skyloom gives
    // Alps.assets); the stored name drops the leading '#' while fileName keeps it.
    EXPECT_EQ(a[3].path, (work / "p/Alps.assets/images/1 photo.JPG").string());
    EXPECT_EQ(read_file(a[3].path), "jpeg");
    EXPECT_EQ(a[4].kind, "audio");
    // 2048 bytes are labelled "2 KB".
    EXPECT_EQ(a[4].sizeLabel, "2 KB");
    EXPECT_EQ(a[5].kind, "model");
    EXPECT_EQ(a[5].path, (work / "p/Alps.assets/models/tower.gltf").string());

    // A second pick of the same photo gets a fresh name, the extension's case kept.
    FakePicker again(lines({work / "in/#1 photo.JPG"}));
    // "1 photo.JPG" is already taken by the first pick, so the copy becomes "1 photo-2.JPG".
    EXPECT_EQ(pick_asset_files(project.string()).value().at(0).path, (work / "p/Alps.assets/images/1 photo-2.JPG").string());
}

TEST(PickAssetFiles, FailuresAndCancel) {
    ScratchDir work;
    write_file(work / "ok.geojson", "{}");
    write_file(work / "utf16.geojson", "\xFF\xFE{\0}\0");
    write_file(work / "a.mp3", "mp3");
    struct Case { std::string out; std::string project; std::string error; };
    // Each case fails the whole pick: the UTF-16 file with a byte order mark fails even though the
    // geojson before it is valid, an audio file with an empty project path has no folder to be
    // copied into, and a missing file answers the system's error text.
    const Case cases[] = {
        {lines({work / "ok.geojson", work / "utf16.geojson"}), "/p/x.skyloom", "stream did not contain valid UTF-8"},
        {lines({work / "a.mp3"}), "", "Project path has no parent directory"},
        {lines({work / "gone.kml"}), "/p/x.skyloom", "No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        FakePicker picker(c.out);
        auto r = pick_asset_files(c.project);
        ASSERT_FALSE(r.ok()) << c.out;
        EXPECT_EQ(r.error(), c.error) << c.out;
    }
    {
        FakePicker picker(lines({work / "ok.geojson"}));
        // With an empty project path a pick of only a geojson file still succeeds, since its text
        // is carried and no assets folder is needed.
        auto spatialOnly = pick_asset_files("");
        ASSERT_TRUE(spatialOnly.ok()) << spatialOnly.error();
        EXPECT_EQ(spatialOnly.value().size(), 1u);
    }
    // Exit code 1 with no output is a cancel, answered as an empty list; exit code 3 with an error
    // text is a failure naming the dialog's title.
    FakePicker cancelled("", 1);
    auto none = pick_asset_files("/p/x.skyloom");
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none.value().empty());
    FakePicker broken("", 3, "boom");
    auto failed = pick_asset_files("/p/x.skyloom");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "Import Vistaroam Assets dialog failed: boom");
}
