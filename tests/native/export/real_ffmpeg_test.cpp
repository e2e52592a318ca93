// Whole exports through Debian's FFmpeg at tiny sizes, checked with ffprobe:
// every format, audio mixed in, PNG sequences, the test pattern and the
// narration tempo fitting.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>

#include "export/commands.hpp"
#include "export/export_session.hpp"
#include "export/ffmpeg_command.hpp"
#include "storage/app_root.hpp"
#include "storage/base64.hpp"
#include "test_support.hpp"

using namespace vr::exporting;
using vr::test::ScopedEnv;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Every job runs at 10 fps with two keyframes, so the default one-second duration gives 10 frames
// and the metadata comment counts 2 camera keyframes.
vr::ExportJob job(std::string format, std::string resolution, std::optional<std::string> frameFormat,
                  double duration = 1) {
    vr::ExportJob j;
    j.settings.format = std::move(format);
    j.settings.resolution = std::move(resolution);
    j.settings.fps = 10;
    j.settings.frameFormat = std::move(frameFormat);
    j.duration = duration;
    j.keyframes.resize(2);
    return j;
}

// Returns a pointer into `probe` for the first stream whose codec_type matches, or null when there
// is none; the pointer is only valid while `probe` lives.
const json* stream_of(const json& probe, const std::string& type) {
    for (const auto& s : probe["streams"])
        if (s.value("codec_type", "") == type) return &s;
    return nullptr;
}

// The format-level tags are searched first, then each stream's tags. Both "comment" and "COMMENT"
// are accepted because the key's case can differ by container. Returns an empty string when no
// string-valued comment exists.
std::string comment_of(const json& probe) {
    // Sections without tags contribute an empty object, so the loops below need no checks for
    // missing keys.
    std::vector<json> tagSets = {probe["format"].value("tags", json::object())};
    for (const auto& s : probe["streams"]) tagSets.push_back(s.value("tags", json::object()));
    for (const auto& tags : tagSets)
        for (const auto& [key, value] : tags.items())
            if ((key == "comment" || key == "COMMENT") && value.is_string()) return value.get<std::string>();
    return "";
}

class RealFfmpeg : public ::testing::Test {
protected:
    // The frames are made once for the suite: ten 96x54 images of each type, enough for one second
    // at the job's 10 fps.
    static void SetUpTestSuite() {
        jpgFrames = vr::test::make_frames("jpg", 96, 54, 10);
        pngFrames = vr::test::make_frames("png", 96, 54, 10);
    }
    void SetUp() override {
        // The frame counts are checked here, because a failure inside SetUpTestSuite would not
        // stop each test with this message.
        ASSERT_EQ(jpgFrames.size(), 10u) << "ffmpeg could not make test frames";
        ASSERT_EQ(pngFrames.size(), 10u);
        vr::storage::set_app_root_override(root.path());
        // The override variable is held unset for the test's life, so ffmpeg_program falls back to
        // its usual lookup and the real program runs.
        ffmpeg.emplace(kFfmpegOverrideVariable, std::nullopt);
        tone = (root / "tone.wav").string();
        ASSERT_TRUE(vr::test::make_tone(tone, 2));
    }
    // Cancelling any export still running and clearing the flag keeps one test's session or cancel
    // flag from reaching the next test.
    void TearDown() override {
        cancel_frame_export();
        clear_cancel();
        vr::storage::set_app_root_override(std::nullopt);
    }

    const std::vector<std::vector<unsigned char>>& frames_for(const std::string& ext) {
        return ext == "png" ? pngFrames : jpgFrames;
    }

    // Shared by every test of the suite and filled only once.
    static inline std::vector<std::vector<unsigned char>> jpgFrames, pngFrames;
    vr::test::TempDir root;
    // ScopedEnv restores the variable when the fixture is destroyed.
    std::optional<ScopedEnv> ffmpeg;
    std::string tone;
};

} // namespace

// Each video format goes through the streaming path: begin, write exactly totalFrames frames
// tagged with the session id, finish, then inspect the result with ffprobe. A webm job without a
// frame format falls back to jpg frames, and the prores case feeds PNG frames.
TEST_F(RealFfmpeg, StreamingExportsOfEveryVideoFormat) {
    struct Case {
        const char* format;
        std::optional<std::string> frameFormat;
        const char* resolution;
        bool withAudio;
        const char* codec;
        const char* audioCodec;
        int width, height;
        const char* extension;
    };
    const Case cases[] = {
        {"mp4-h264", "jpeg", "64x36", true, "h264", "aac", 64, 36, ".mp4"},
        {"mp4-h264", "png", "65x37", false, "h264", nullptr, 64, 36, ".mp4"}, // odd sides made even
        {"prores-422", "png", "96x54", true, "prores", "pcm_s16le", 96, 54, ".mov"},
        {"webm-vp9", std::nullopt, "160x90", true, "vp9", "opus", 160, 90, ".webm"},
        {"webm-vp9", "jpeg", "75x41", false, "vp9", nullptr, 75, 41, ".webm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.resolution);
        auto j = job(c.format, c.resolution, c.frameFormat);
        if (c.withAudio) j.audioClips = {{tone, 0.2, 0.5, 0.1, 0.8, 0.1, 0.1}};
        auto begun = begin_frame_export({j});
        ASSERT_TRUE(begun.ok()) << begun.error();
        const auto& s = begun.value();
        EXPECT_EQ(fs::path(s.outputPath).extension(), c.extension);
        // 10 fps times the one-second default gives 10 frames.
        ASSERT_EQ(s.totalFrames, 10u);
        for (std::uint32_t i = 0; i < s.totalFrames; ++i) {
            // The fields are, in order: frames folder, index, extension, session id, streaming
            // flag and bytes. The frame set is picked by the extension the session chose, not by
            // the one requested.
            FrameBytes f{s.framesDir, i, s.frameExtension, s.sessionId, true, frames_for(s.frameExtension)[i]};
            auto w = write_export_frame_bytes(std::move(f));
            ASSERT_TRUE(w.ok()) << w.error();
        }
        auto done = finish_frame_export({j, s.framesDir, s.outputPath, s.frameExtension});
        ASSERT_TRUE(done.ok()) << done.error();

        json p = vr::test::probe(s.outputPath);
        ASSERT_TRUE(p.is_object()) << "ffprobe could not read " << s.outputPath;
        const json* video = stream_of(p, "video");
        ASSERT_TRUE(video);
        EXPECT_EQ((*video)["codec_name"], c.codec);
        EXPECT_EQ((*video)["width"], c.width);
        EXPECT_EQ((*video)["height"], c.height);
        // All ten streamed frames must have reached the encoder.
        EXPECT_EQ((*video)["nb_read_frames"], "10");
        // The pixel formats mirror codec_args: 10-bit 4:2:2 for prores, 4:2:0 for the others.
        if (std::string(c.format) == "prores-422") EXPECT_EQ((*video)["pix_fmt"], "yuv422p10le");
        else EXPECT_EQ((*video)["pix_fmt"], "yuv420p");
        EXPECT_NEAR(std::stod(p["format"]["duration"].get<std::string>()), 1.0, 0.1);
        EXPECT_EQ(comment_of(p), "Vistaroam export, 2 camera keyframes");
        const json* audio = stream_of(p, "audio");
        // An audio stream must exist only when clips were given. Opus is expected for webm because
        // codec_args selects libopus there.
        if (c.audioCodec) {
            ASSERT_TRUE(audio);
            EXPECT_EQ((*audio)["codec_name"], c.audioCodec);
        } else {
            EXPECT_FALSE(audio);
        }
    }
}

// A sequence is never streamed, and its frames are forced to png even though the job asks for
// jpeg. Odd indices go through the data-URL writer and even ones through the raw-bytes writer, so
// both paths are exercised. Without a chosen output, the output path itself becomes the image
// folder. A chosen "chosen/trip.png" instead yields the folder "chosen/trip", without the
// extension.
TEST_F(RealFfmpeg, PngSequenceFromRawAndDataUrlFramesWithTheMixBeside) {
    struct Case {
        bool withAudio;
        std::optional<std::string> outputPath; // relative to the root
        std::string folder;                    // where the images land, relative to the root
    };
    const Case cases[] = {{false, std::nullopt, ""}, {true, "chosen/trip.png", "chosen/trip"}};
    for (const auto& c : cases) {
        auto j = job("png-sequence", "64x36", "jpeg");
        if (c.outputPath) j.settings.outputPath = (root / *c.outputPath).string();
        if (c.withAudio) j.audioClips = {{tone, 0, 1.5, 0, 1, 0, 0}};
        auto begun = begin_frame_export({j});
        ASSERT_TRUE(begun.ok()) << begun.error();
        const auto& s = begun.value();
        ASSERT_FALSE(s.streaming);
        ASSERT_EQ(s.frameExtension, "png");
        for (std::uint32_t i = 0; i < s.totalFrames; ++i) {
            const auto& bytes = pngFrames[i];
            if (i % 2) {
                std::string url = vr::storage::make_data_url("image/png", std::string(bytes.begin(), bytes.end()));
                ASSERT_TRUE(write_export_frame({s.framesDir, i, "png", url}).ok());
            } else {
                ASSERT_TRUE(write_export_frame_bytes({s.framesDir, i, "png", std::nullopt, false, bytes}).ok());
            }
        }
        auto done = finish_frame_export({j, s.framesDir, s.outputPath, s.frameExtension});
        ASSERT_TRUE(done.ok()) << done.error();
        EXPECT_EQ(done.value().path, s.outputPath);
        // A successful finish removes the temporary frames folder.
        EXPECT_FALSE(fs::exists(s.framesDir));

        fs::path folder = c.folder.empty() ? fs::path(s.outputPath) : root.path() / c.folder;
        int images = 0;
        for (const auto& e : fs::directory_iterator(folder)) images += e.path().extension() == ".png";
        EXPECT_EQ(images, 10);
        json p = vr::test::probe(folder / "frame_000001.png");
        ASSERT_TRUE(p.is_object());
        // The frames were 96x54, so 64x36 shows the images are scaled to the job's resolution.
        EXPECT_EQ(p["streams"][0]["width"], 64);
        EXPECT_EQ(p["streams"][0]["height"], 36);
        fs::path wav = folder / "audio-mix.wav";
        // The mix file is written beside the images only when the job has clips.
        EXPECT_EQ(fs::exists(wav), c.withAudio);
        if (c.withAudio) {
            json a = vr::test::probe(wav);
            ASSERT_TRUE(a.is_object());
            EXPECT_EQ(a["streams"][0]["codec_name"], "pcm_s16le");
            EXPECT_NEAR(std::stod(a["format"]["duration"].get<std::string>()), 1.5, 0.1);
        }
    }
}

// For a sequence, begin hands out a session even though the resolution is malformed. The parse
// error surfaces at finish, and the written frame stays until discard_frame_export removes the
// folder.
TEST_F(RealFfmpeg, PngSequenceWithABadResolutionKeepsTheFrames) {
    auto j = job("png-sequence", "64x36p", std::nullopt);
    auto s = begin_frame_export({j}).value();
    ASSERT_TRUE(write_export_frame_bytes({s.framesDir, 0, "png", std::nullopt, false, pngFrames[0]}).ok());
    EXPECT_EQ(finish_frame_export({j, s.framesDir, s.outputPath, "png"}).error(), "invalid digit found in string");
    EXPECT_TRUE(fs::exists(fs::path(s.framesDir) / "frame_000000.png"));
    EXPECT_TRUE(discard_frame_export({s.framesDir, s.outputPath}).ok());
    EXPECT_FALSE(fs::exists(s.framesDir));
}

// enqueue_export renders a test pattern. A duration of 0 still gives 10 frames, since total_frames
// never goes below one second's worth, and 1.5 s gives 15.
TEST_F(RealFfmpeg, TestPatternForEachFormat) {
    struct Case {
        const char* format;
        double duration;
        const char* codec;
        int frames;
    };
    const Case cases[] = {{"mp4-h264", 0, "h264", 10}, {"webm-vp9", 1, "vp9", 10}, {"prores-422", 1.5, "prores", 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        // Clips and a chosen output are not read: the pattern is silent and
        // lands in the exports folder.
        auto j = job(c.format, "64x36", std::nullopt, c.duration);
        j.audioClips = {{tone, 0, 1, 0, 1, 0, 0}};
        // This chosen output must be ignored, as must the clips set above.
        j.settings.outputPath = (root / "chosen.mp4").string();
        auto r = enqueue_export(j);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_FALSE(fs::exists(root / "chosen.mp4"));
        EXPECT_EQ(fs::path(r.value().path).parent_path(), root.path() / "exports");
        EXPECT_EQ(r.value().message, "Exported " + r.value().path);
        json p = vr::test::probe(r.value().path);
        ASSERT_TRUE(p.is_object());
        EXPECT_EQ(p["streams"][0]["codec_name"], c.codec);
        EXPECT_EQ(p["streams"][0]["nb_read_frames"], std::to_string(c.frames));
        EXPECT_FALSE(stream_of(p, "audio"));
        EXPECT_EQ(comment_of(p), "Vistaroam export, 2 camera keyframes");
    }
    // 24 fps for 2.5 s gives 60 images, one per frame, in a folder whose name contains "-frames".
    auto png = job("png-sequence", "64x36", std::nullopt, 2.5);
    png.settings.fps = 24;
    auto r = enqueue_export(png);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_NE(r.value().path.find("-frames"), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(r.value().path), fs::directory_iterator()), 60);

    // FFmpeg's own complaint comes back unchanged.
    auto bad = enqueue_export(job("mp4-h264", "0x0", std::nullopt));
    ASSERT_FALSE(bad.ok());
    EXPECT_FALSE(bad.error().empty());
}

// A resolution with a non-ASCII multiplication sign is refused before anything is made, and the
// exports folder is not created. default_export_output_path only computes a path and never creates
// the folder either.
TEST(TestPatternRefusal, BadResolutionCreatesNothing) {
    vr::test::TempDir root;
    vr::storage::set_app_root_override(root.path());
    EXPECT_EQ(enqueue_export(job("mp4-h264", "1280\u00d7720", std::nullopt)).error(), "Invalid resolution: 1280\u00d7720");
    EXPECT_FALSE(fs::exists(root / "exports"));

    auto path = default_export_output_path("prores-422");
    ASSERT_TRUE(path.ok());
    EXPECT_EQ(fs::path(path.value()).parent_path(), root.path() / "exports");
    // rfind from position 0 checks only that the name starts with the prefix.
    EXPECT_EQ(fs::path(path.value()).filename().string().rfind("vistaroam-", 0), 0u);
    EXPECT_EQ(fs::path(path.value()).extension(), ".mov");
    EXPECT_NE(default_export_output_path("png-sequence").value().find("-png-sequence"), std::string::npos);
    EXPECT_FALSE(fs::exists(root / "exports"));
    vr::storage::set_app_root_override(std::nullopt);
}

// The narration is rewritten in place: the .wav name stays but the content becomes MP3 at about
// the 1.0 s target. The returned path is canonical. The existing "intro take-timing.mp3" keeps its
// 14 bytes, and no numbered alternative is left behind.
TEST_F(RealFfmpeg, NarrationIsFittedToItsShotInPlace) {
    fs::path project = root / "trip.skyloom";
    fs::path audio = root / "trip.assets/audio";
    fs::create_directories(audio);
    fs::path narration = audio / "intro take.wav";
    ASSERT_TRUE(vr::test::make_tone(narration, 1.2));
    vr::test::write_text(audio / "intro take-timing.mp3", "someone else's");

    auto fitted = fit_narration_duration({project.string(), narration.string(), 1.2, 1.0});
    ASSERT_TRUE(fitted.ok()) << fitted.error();
    EXPECT_EQ(fitted.value(), fs::canonical(narration).string());
    json p = vr::test::probe(narration);
    ASSERT_TRUE(p.is_object());
    EXPECT_EQ(p["streams"][0]["codec_name"], "mp3");
    EXPECT_NEAR(std::stod(p["format"]["duration"].get<std::string>()), 1.0, 0.1);
    EXPECT_EQ(vr::test::read_bytes(audio / "intro take-timing.mp3").size(), 14u);
    EXPECT_FALSE(fs::exists(audio / "intro take-timing-2.mp3"));

    struct Case {
        std::string source;
        double actual, target;
        std::string error;
    };
    fs::path outside = root / "outside.wav";
    vr::test::write_text(outside, "x");
    const fs::path pipe = audio / "pipe.wav";
    // A FIFO has to be refused as not regular, like the directory below, rather than opened.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // A zero actual duration, a negative target or an infinite target is invalid. A ratio of
    // actual to target below 0.8 is refused, with the ratio shown to two decimals. Relative "../"
    // routes that end outside the assets folder are refused just as absolute ones are.
    const Case cases[] = {
        {narration.string(), 0, 1, "Invalid narration duration"},
        {narration.string(), 1, -1, "Invalid narration duration"},
        {narration.string(), 1, INFINITY, "Invalid narration duration"},
        {narration.string(), 0.79, 1, "Narration timing differs too much from the shot (0.79x)"},
        {outside.string(), 1, 1, "Narration audio is outside the project asset directory"},
        {(audio / "../../outside.wav").string(), 1, 1, "Narration audio is outside the project asset directory"},
        {(audio / "missing.wav").string(), 1, 1, "No such file or directory (os error 2)"},
        {pipe.string(), 1, 1, "Narration audio is not a regular file"},
        {audio.string(), 1, 1, "Narration audio is not a regular file"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fit_narration_duration({project.string(), c.source, c.actual, c.target}).error(), c.error) << c.source;
    // 0.8 and 1.2 are both accepted, so the allowed ratio range includes its ends.
    EXPECT_TRUE(fit_narration_duration({project.string(), narration.string(), 0.8, 1}).ok());
    EXPECT_TRUE(fit_narration_duration({project.string(), narration.string(), 1.2, 1}).ok());

    // A missing program yields the start error behind a fixed prefix.
    ScopedEnv missing(kFfmpegOverrideVariable, (root / "no-ffmpeg").string());
    EXPECT_EQ(fit_narration_duration({project.string(), narration.string(), 1, 1}).error(),
              "Failed to fit narration timing: No such file or directory (os error 2)");
    int leftovers = 0;
    // The counted pattern "timing-" does not match the existing "intro take-timing.mp3", so only
    // files left by the failed run would count.
    for (const auto& e : fs::directory_iterator(audio)) leftovers += e.path().filename().string().find("timing-") != std::string::npos;
    EXPECT_EQ(leftovers, 0);
}
