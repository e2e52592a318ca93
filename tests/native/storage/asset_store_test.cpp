/*
 * Tests of writing assets into the folder beside the project: audio under a name stamped with the
 * time in seconds, binary and vector files under the first free name, cloud GeoJSON over one fixed
 * file per source, and audio read back as a data URL. Each store takes its bytes as a data URL, so
 * the base64 decoder's error text is passed on as the answer. The last test installs a flush hook
 * that records each fsync the import makes, showing that the file's data is flushed while it still
 * has a staged name and its folder once the name is in it, both before the import answers.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "scratch.hpp"
#include "storage/asset_import.hpp"
#include "storage/asset_store.hpp"
#include "storage/base64.hpp"
#include "storage/commands.hpp"
#include "storage/commit_steps.hpp"
#include "storage/save_record.hpp"

namespace fs = std::filesystem;
using namespace vr::storage;
using vr::test::read_file;
using vr::test::ScratchDir;
using vr::test::write_file;

namespace {
// Wraps raw bytes as a base64 data URL, the form in which the store commands take their data.
std::string data(const std::string& bytes) { return make_data_url("application/octet-stream", bytes); }
} // namespace

TEST(StoreImportedAudio, StampedNameInTheAudioFolder) {
    ScratchDir work;
    std::string project = (work / "Alps.skyloom").string();
    // The time is read before the store, so the name is matched against this second or the next,
    // in case the clock ticks over during the call.
    auto before = ::time(nullptr);
    auto saved = store_imported_audio_asset({project, "Song.MP3", data("ID3 bytes")});
    ASSERT_TRUE(saved.ok()) << saved.error();
    fs::path path = saved.value().path;
    EXPECT_EQ(path.parent_path(), work / "Alps.assets/audio");
    std::string name = path.filename().string();
    bool stamped = false;
    // The expected name is the stem, a dash, the seconds and the extension in lower case:
    // "Song.MP3" stored at second t gives "Song-t.mp3".
    for (auto t = before; t <= before + 1; ++t) stamped |= name == "Song-" + std::to_string(t) + ".mp3";
    EXPECT_TRUE(stamped) << name;
    // "ID3 bytes" is nine bytes, labelled "9 B".
    EXPECT_EQ(saved.value().sizeLabel, "9 B");
    EXPECT_EQ(read_file(path), "ID3 bytes");
}

TEST(StoreImportedAudio, TwoImportsInOneSecondKeepBothFiles) {
    ScratchDir work;
    std::string project = (work / "a.skyloom").string();
    // Two stores within one second would share a stamp; the loop repeats until the second name
    // shows the "-2" suffix, proving that a clash gets a fresh name instead of overwriting. If no
    // try lands in the same second, the test still passes, having checked that the paths and
    // contents differ.
    for (int attempt = 0; attempt < 5; ++attempt) {
        auto first = store_imported_audio_asset({project, "take.wav", data("first")});
        auto second = store_imported_audio_asset({project, "take.wav", data("second")});
        ASSERT_TRUE(first.ok() && second.ok());
        ASSERT_NE(first.value().path, second.value().path);
        EXPECT_EQ(read_file(first.value().path), "first");
        EXPECT_EQ(read_file(second.value().path), "second");
        if (fs::path(second.value().path).stem().string().ends_with("-2")) return; // same second seen
    }
}

TEST(StoreAssets, Refusals) {
    ScratchDir work;
    std::string project = (work / "a.skyloom").string();
    struct Case { std::string what; vr::Outcome<vr::SavedAsset> result; std::string error; };
    // Each store runs while the array is built, so all seven run before any is checked. A data URL
    // needs a comma, and the text after it must be standard base64 with no line break or URL-safe
    // symbol; the offset in the error counts from the start of that text.
    const Case cases[] = {
        {"audio named .txt", store_imported_audio_asset({project, "notes.txt", data("x")}), "Unsupported audio file: notes.txt"},
        {"audio without comma", store_imported_audio_asset({project, "a.mp3", "SUQz"}), "Invalid audio data URL"},
        {"audio with line break", store_imported_audio_asset({project, "a.mp3", "data:audio/mpeg;base64,SU\nQz"}), "Invalid symbol 10, offset 2."},
        {"audio without project folder", store_imported_audio_asset({"", "a.mp3", data("x")}), "Project path has no parent directory"},
        {"binary without extension", store_project_binary_asset({project, "model", "model", data("x")}), "Asset file has no extension"},
        {"binary without comma", store_project_binary_asset({project, "m.glb", "model", "Z2xURg=="}), "Invalid asset data URL"},
        {"binary URL-safe", store_project_binary_asset({project, "m.glb", "model", "data:x;base64,-_8="}), "Invalid symbol 45, offset 0."},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.result.ok()) << c.what;
        EXPECT_EQ(c.result.error(), c.error) << c.what;
    }
    // The audio folder exists although every audio case failed, so it is made before the extension
    // is checked.
    EXPECT_TRUE(fs::is_directory(work / "a.assets/audio")); // made before the extension was refused
}

TEST(StoreAssets, BinaryAndVectorFilesGetFreeNames) {
    ScratchDir work;
    std::string project = (work / "a.skyloom").string();
    // "dir/model.GLB" keeps only its file name with the extension lowered and goes to models by
    // its kind; the second model takes "-2" because model.glb is taken.
    auto m1 = store_project_binary_asset({project, "dir/model.GLB", "model", data("glTF")});
    auto m2 = store_project_binary_asset({project, "model.GLB", "model", data("glTF2")});
    // The kind "Image" with a capital does not select the images folder; the file lands in
    // vectors.
    auto other = store_project_binary_asset({project, "pic.png", "Image", data("png")});
    ASSERT_TRUE(m1.ok() && m2.ok() && other.ok());
    EXPECT_EQ(m1.value().path, (work / "a.assets/models/model.glb").string());
    EXPECT_EQ(m2.value().path, (work / "a.assets/models/model-2.glb").string());
    EXPECT_EQ(other.value().path, (work / "a.assets/vectors/pic.png").string());
    EXPECT_EQ(read_file(m2.value().path), "glTF2");

    std::string text = "{\"type\":\"FeatureCollection\",\"name\":\"Z\xC3\xBCrich\"}";
    // Vector text is saved with the .geojson extension whatever the given name ends in, and both
    // "created" and "local" go to the same folder; the size label counts bytes, the two-byte ü
    // included.
    auto v1 = store_project_vector_asset({project, "created", "roads.kml", text});
    auto v2 = store_project_vector_asset({project, "local", "roads.kml", "{}"});
    ASSERT_TRUE(v1.ok() && v2.ok());
    EXPECT_EQ(v1.value().path, (work / "a.assets/vectors/roads.geojson").string());
    EXPECT_EQ(v2.value().path, (work / "a.assets/vectors/roads-2.geojson").string());
    EXPECT_EQ(v1.value().sizeLabel, std::to_string(text.size()) + " B");
    EXPECT_EQ(read_file(v1.value().path), text);
}

TEST(StoreAssets, CloudGeoJsonReplacesItsOneFile) {
    ScratchDir work;
    std::string project = (work / "a.skyloom").string();
    // Cloud GeoJSON goes into a folder named after its source, with '/' turned into '-'; a second
    // store under the same name writes over the first rather than taking a free name.
    auto first = store_cloud_geojson_asset({project, "open/data", "rivers.json", "1"});
    auto second = store_cloud_geojson_asset({project, "open/data", "rivers.json", "22"});
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_EQ(first.value().path, (work / "a.assets/vectors/open-data/rivers.geojson").string());
    EXPECT_EQ(second.value().path, first.value().path);
    EXPECT_EQ(read_file(second.value().path), "22");
    // An empty source and an empty name fall back to "Untitled Earth Project" and "cloud-asset".
    auto unnamed = store_cloud_geojson_asset({project, "", "", "{}"});
    ASSERT_TRUE(unnamed.ok());
    EXPECT_EQ(unnamed.value().path, (work / "a.assets/vectors/Untitled Earth Project/cloud-asset.geojson").string());
}

TEST(ReadAudioAsset, DataUrlByExtension) {
    ScratchDir work;
    write_file(work / "a.M4A", "m4a bytes");
    write_file(work / "a.mid", "midi");
    // The extension is matched regardless of case: a.M4A is read as audio/mp4.
    EXPECT_EQ(read_audio_asset_data_url({(work / "a.M4A").string()}).value(), make_data_url("audio/mp4", "m4a bytes"));
    auto mid = read_audio_asset_data_url({(work / "a.mid").string()});
    ASSERT_FALSE(mid.ok());
    EXPECT_EQ(mid.error(), "Unsupported audio file: a.mid");
    // "/" has no file name, and the refusal names "audio" in its place.
    auto rootOnly = read_audio_asset_data_url({"/"});
    ASSERT_FALSE(rootOnly.ok());
    EXPECT_EQ(rootOnly.error(), "Unsupported audio file: audio");
    auto missing = read_audio_asset_data_url({(work / "gone.ogg").string()});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    // Each supported extension maps to its MIME type, and audio_file_extension finds the extension
    // of "x.<ext>" unchanged.
    for (auto [ext, mime] : {std::pair{"mp3", "audio/mpeg"}, {"wav", "audio/wav"}, {"aac", "audio/aac"},
                             {"flac", "audio/flac"}, {"ogg", "audio/ogg"}, {"webm", "audio/webm"}}) {
        EXPECT_EQ(audio_file_extension(std::string("x.") + ext).value(), ext);
        EXPECT_EQ(audio_mime_type(ext), mime);
    }
}

namespace {

// What each flush saw: a file, under its hidden name or its own, or a
// folder, with the imported file's name in it or not yet.
std::vector<std::string> g_flushes;
// The name note_flush looks for inside a flushed folder; each case sets it before its import.
std::string g_importedName;

// Flush hook: classifies the descriptor, then does the real fsync, answering 0 or errno. A folder
// is checked with fstatat for the imported name relative to it; a file's current name is read
// through /proc/self/fd, a Linux path, and is_staged_file_name tells whether it is still the
// hidden one.
int note_flush(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) {
        struct stat named;
        g_flushes.push_back(::fstatat(fd, g_importedName.c_str(), &named, 0) == 0 ? "folder naming it" : "another folder");
    } else {
        const fs::path at = fs::read_symlink("/proc/self/fd/" + std::to_string(fd));
        g_flushes.push_back(is_staged_file_name(at.filename().string()) ? "file hidden" : "file named");
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

} // namespace

// An import answers once its file is on the disk under its name: the
// file's data is flushed while it is still hidden, and its folder once it
// has its name, both before the import answers.
TEST(StoreAssets, AnImportAnswersOnceItsFileAndItsNameAreOnTheDisk) {
    ScratchDir work;
    const fs::path project = work / "Scan.skyloom";
    write_file(work / "outside.png", "outside picture");
    // Two ways of importing, the bytes of a data URL and a copy of an outside file through an
    // opened import folder, must flush in the same order.
    const struct {
        const char* what;
        std::function<vr::Outcome<fs::path>()> import;
    } cases[] = {
        {"bytes",
         [&]() -> vr::Outcome<fs::path> {
             auto stored = store_project_binary_asset({project.string(), "scan.png", "image", data("picture")});
             if (!stored) return vr::fail(stored.error());
             return fs::path(stored.value().path);
         }},
        {"a copy",
         [&]() -> vr::Outcome<fs::path> {
             auto folder = open_import_folder(project, work / "Scan.assets/images");
             if (!folder) return vr::fail(folder.error());
             return import_copy(folder.value(), {"scan", "png"}, work / "outside.png");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The assets folder is removed before each case, so each case makes its folders anew and
        // flushes the same kinds of folder.
        fs::remove_all(work / "Scan.assets");
        g_flushes.clear();
        g_importedName = "scan.png";
        // The hook is removed straight after the import, so no later flush is recorded.
        set_flush_hook(note_flush);
        auto imported = c.import();
        set_flush_hook(nullptr);
        ASSERT_TRUE(imported.ok()) << imported.error();
        EXPECT_EQ(fs::path(imported.value()).filename(), "scan.png");
        // The first flush is the file under its staged name and the second its folder after the
        // rename; any more are the parents of folders the import made, which do not hold scan.png.
        ASSERT_GE(g_flushes.size(), 2u);
        EXPECT_EQ(g_flushes[0], "file hidden");
        EXPECT_EQ(g_flushes[1], "folder naming it");
        // The folders the import made are reached from their parents.
        for (std::size_t k = 2; k < g_flushes.size(); ++k) EXPECT_EQ(g_flushes[k], "another folder");
    }
}
