// Fitting a narration replaces the file only through real folders of the
// project's assets folder: a link on the way that leads elsewhere is refused
// before FFmpeg runs, and FFmpeg writes into a folder of the program's own.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <string>

#include "export/commands.hpp"
#include "export/ffmpeg_command.hpp"
#include "test_support.hpp"

using namespace vr::exporting;
using vr::test::ScopedEnv;
using vr::test::TempDir;
using vr::test::write_text;
namespace fs = std::filesystem;

namespace {

// Every path beneath `folder` with its bytes, hidden files included.
std::map<fs::path, std::vector<unsigned char>> contents(const fs::path& folder) {
    std::map<fs::path, std::vector<unsigned char>> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        out[entry.path()] = entry.is_regular_file() ? vr::test::read_bytes(entry.path()) : std::vector<unsigned char>{};
    return out;
}

class NarrationThroughLinks : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tone = new TempDir;
        ASSERT_TRUE(vr::test::make_tone(*tone / "tone.wav", 1.2));
    }
    static void TearDownTestSuite() {
        delete tone;
        tone = nullptr;
    }
    void place_tone(const fs::path& path) {
        fs::create_directories(path.parent_path());
        fs::copy_file(*tone / "tone.wav", path);
    }
    vr::Outcome<std::string> fit(const fs::path& project, const fs::path& source) {
        return fit_narration_duration({project.string(), source.string(), 1.2, 1.0});
    }

    // A stand-in for FFmpeg that first puts a link to `target` in `place`'s
    // stead, then runs the real FFmpeg with the arguments it was given.
    fs::path swapping_ffmpeg(const fs::path& place, const fs::path& target) {
        const fs::path script = root / "swapping-ffmpeg";
        write_text(script, "#!/bin/sh\nrm -f '" + place.string() + "' && ln -s '" + target.string() + "' '" +
                               place.string() + "' || exit 90\nexec ffmpeg \"$@\"\n");
        fs::permissions(script, fs::perms::owner_all);
        return script;
    }

    static inline TempDir* tone = nullptr;
    TempDir root;
};

// The narration's own path passes through a link that leads out of the
// project (or out of its assets folder): the file there stays as it was.
TEST_F(NarrationThroughLinks, ALinkOnTheWayLeadingElsewhereIsRefusedAndNothingChanges) {
    struct Case {
        const char* link;   // in the project folder
        const char* target; // in the scratch folder
        const char* refusal;
    };
    const Case cases[] = {
        {"trip.assets", "outside", "Cannot save into {root}/films/trip.assets: it is a link leading outside the project folder"},
        {"trip.assets/audio", "outside/audio",
         "Cannot save into {root}/films/trip.assets/audio: it is a link leading outside the project folder"},
        {"trip.assets/audio", "films/other.assets/audio",
         "Cannot save into {root}/films/trip.assets/audio: it is a link leading outside the project's assets folder"},
        {"trip.assets/audio/take.wav", "outside/audio/take.wav", "Narration audio is outside the project asset directory"},
    };
    for (const auto& c : cases) {
        TempDir scratch;
        place_tone(scratch / "outside/audio/take.wav");
        place_tone(scratch / "films/other.assets/audio/take.wav");
        const fs::path link = scratch / "films" / c.link;
        fs::create_directories(link.parent_path());
        fs::create_symlink(scratch / c.target, link);
        const auto outside = contents(scratch / "outside");
        const auto other = contents(scratch / "films/other.assets");

        auto fitted = fit(scratch / "films/trip.skyloom", scratch / "films/trip.assets/audio/take.wav");
        ASSERT_FALSE(fitted.ok()) << c.link;
        std::string expected = c.refusal;
        if (auto at = expected.find("{root}"); at != std::string::npos) expected.replace(at, 6, scratch.path().string());
        EXPECT_EQ(fitted.error(), expected);
        EXPECT_EQ(contents(scratch / "outside"), outside) << c.link;
        EXPECT_EQ(contents(scratch / "films/other.assets"), other) << c.link;
    }
}

// The project named through a linked folder with the narration named by its
// real path, a narration that is a link to a file of the assets folder, or
// one without an extension: the file itself is fitted in place, keeping its
// permissions, and nothing is left beside it or in the temporary folder.
TEST_F(NarrationThroughLinks, TheNarrationIsFittedInPlaceWhateverRouteNamesIt) {
    struct Case {
        const char* project;
        const char* source;
        const char* fitted; // in the audio folder
    };
    const Case cases[] = {
        {"linked/trip.skyloom", "real/trip.assets/audio/take.wav", "take.wav"},
        {"real/trip.skyloom", "real/trip.assets/audio/alias.wav", "take.wav"},
        {"real/trip.skyloom", "real/trip.assets/audio/take", "take"},
    };
    for (const auto& c : cases) {
        TempDir scratch;
        const fs::path audio = scratch / "real/trip.assets/audio";
        for (const char* name : {"take.wav", "take"}) {
            place_tone(audio / name);
            ASSERT_EQ(::chmod((audio / name).c_str(), 0600), 0);
        }
        fs::create_symlink(audio / "take.wav", audio / "alias.wav");
        fs::create_directory_symlink(scratch / "real", scratch / "linked");
        fs::create_directories(scratch / "tmp");
        ScopedEnv tmp("TMPDIR", (scratch / "tmp").string());

        auto fitted = fit(scratch / c.project, scratch / c.source);
        ASSERT_TRUE(fitted.ok()) << c.source << ": " << fitted.error();
        EXPECT_EQ(fitted.value(), (audio / c.fitted).string());
        EXPECT_EQ(vr::test::probe(audio / c.fitted)["streams"][0]["codec_name"], "mp3") << c.source;
        EXPECT_TRUE(fs::is_symlink(audio / "alias.wav"));
        struct stat st;
        ASSERT_EQ(::stat((audio / c.fitted).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << c.source;
        EXPECT_EQ(contents(audio).size(), 3u) << c.source;
        EXPECT_TRUE(fs::is_empty(scratch / "tmp")) << c.source;
    }
}

// A link to a file elsewhere swapped in at the narration's place after it
// was found a regular file: FFmpeg still reads what was found, so the
// outside file (a tone of another sample rate) never reaches the project.
TEST_F(NarrationThroughLinks, ALinkSwappedInAfterTheCheckIsNotRead) {
    const fs::path audio = root / "films/trip.assets/audio";
    place_tone(audio / "take.wav");
    fs::create_directories(root / "outside");
    ASSERT_TRUE(vr::test::run_program({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                        "sine=frequency=880:sample_rate=22050:duration=1.2",
                                        (root / "outside/secret.wav").string()})
                    .exit.success());
    const auto outside = contents(root / "outside");
    fs::create_directories(root / "tmp");
    ScopedEnv tmp("TMPDIR", (root / "tmp").string());
    const fs::path fake = swapping_ffmpeg(audio / "take.wav", root / "outside/secret.wav");
    ScopedEnv ffmpeg(kFfmpegOverrideVariable, fake.string());

    auto fitted = fit(root / "films/trip.skyloom", audio / "take.wav");
    ASSERT_TRUE(fitted.ok()) << fitted.error();
    EXPECT_FALSE(fs::is_symlink(audio / "take.wav"));
    const auto stream = vr::test::probe(audio / "take.wav")["streams"][0];
    EXPECT_EQ(stream["codec_name"], "mp3");
    EXPECT_EQ(stream["sample_rate"], "44100");
    EXPECT_EQ(contents(root / "outside"), outside);
    EXPECT_TRUE(fs::is_empty(root / "tmp"));
}

} // namespace
