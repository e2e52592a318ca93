// Which clips are audible, their inputs and the mix graph.
#include <gtest/gtest.h>

#include <cmath>

#include <sys/stat.h>

#include "export/audio_mix_graph.hpp"
#include "test_support.hpp"

using namespace vr::exporting;
using vr::ExportAudioClip;

namespace {
ExportAudioClip clip(std::string path, double start, double duration, double offset, double volume, double fadeIn,
                     double fadeOut) {
    return ExportAudioClip{std::move(path), start, duration, offset, volume, fadeIn, fadeOut};
}
} // namespace

TEST(AudibleClips, DropSilentBlankMissingAndNonFilesKeepOrder) {
    vr::test::TempDir dir;
    auto a = (dir / "a.wav").string(), b = (dir / "b b.wav").string();
    vr::test::write_text(a, "x");
    vr::test::write_text(b, "x");
    const auto pipe = (dir / "pipe.wav").string();
    // A named pipe is a real directory entry that is not a regular file, so the selector must
    // reject it by type and not by existence; the assertion stops the test early if the FIFO could
    // not be made.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::vector<ExportAudioClip> clips = {
        clip(b, 0, 1, 0, 1, 0, 0),
        clip(a, 0, 0, 0, 1, 0, 0),                 // no duration
        clip(a, 0, 1, 0, 0, 0, 0),                 // no volume
        clip(a, 0, std::nan(""), 0, 1, 0, 0),      // NaN duration
        clip(" \t", 0, 1, 0, 1, 0, 0),             // blank path
        clip((dir / "gone.wav").string(), 0, 1, 0, 1, 0, 0),
        clip(" " + a, 0, 1, 0, 1, 0, 0),           // untrimmed path does not exist
        clip(pipe, 0, 1, 0, 1, 0, 0),              // a pipe would hold FFmpeg
        clip("/dev/zero", 0, 1, 0, 1, 0, 0),       // a device
        clip(dir.path().string(), 0, 1, 0, 1, 0, 0), // a folder
        clip(a, 0, 1, 0, 1, 0, 0),
    };
    // Of the eleven clips, only the first (b) and the last (a) pass every check: zero or NaN
    // duration, zero volume, blank, absent, device, FIFO and folder entries are all dropped, and a
    // leading space is not trimmed away.
    auto kept = select_audible_clips(clips);
    ASSERT_EQ(kept.size(), 2u);
    // b comes before a because the kept clips stay in input order, not sorted by path.
    EXPECT_EQ(kept[0].sourcePath, b);
    EXPECT_EQ(kept[1].sourcePath, a);
}

TEST(AudioInputs, SeekLengthAndPlainFileInput) {
    FfmpegCommand command;
    // The first clip's offset 1.5 and duration 10 become -ss 1.500 and -t 10.000; the second's NaN
    // offset and negative duration both clamp to 0.000. Every path gets the file: protocol prefix,
    // so "-" is not read as stdin and the URL is not fetched.
    audio_input_args(command, {clip("-", 0, 10, 1.5, 1, 0, 0), clip("http://x/y.mp3", 0, -1, std::nan(""), 1, 0, 0)});
    std::vector<std::string> expected = {"-ss", "1.500", "-t", "10.000", "-i", "file:-",
                                         "-ss", "0.000", "-t", "0.000", "-i", "file:http://x/y.mp3"};
    EXPECT_EQ(command.args, expected);
}

TEST(MixGraph, SegmentsPerClip) {
    struct Case {
        ExportAudioClip clip;
        const char* segment;
    };
    // Worked cases: start 2.5 s gives adelay 2500 ms, and fade-out 20 is clamped to the 10 s clip
    // so it starts at 0; fade-in 9 is clamped to the 4 s length; negative start and fades give
    // adelay 0 and no afade; start 0.0025 s rounds to 3 ms, and fade-out 1 on 4 s starts at 3.000.
    const Case cases[] = {
        {clip("a", 2.5, 10, 1, 0.8, 0.5, 20),
         "[1:a]volume=0.8,afade=t=in:st=0:d=0.500,afade=t=out:st=0.000:d=10.000,adelay=2500:all=1[a0];"},
        {clip("a", 0, 4, 0, 1, 9, 0), "[1:a]volume=1,afade=t=in:st=0:d=4.000,adelay=0:all=1[a0];"},
        {clip("a", 0, 4, 0, 1.5, 0, 4), "[1:a]volume=1.5,afade=t=out:st=0.000:d=4.000,adelay=0:all=1[a0];"},
        {clip("a", -3, 4, 0, 1, -1, -2), "[1:a]volume=1,adelay=0:all=1[a0];"},
        {clip("a", 0.0025, 4, 0, 1, 0, 1), "[1:a]volume=1,afade=t=out:st=3.000:d=1.000,adelay=3:all=1[a0];"},
    };
    for (const auto& c : cases) {
        // Input 0 is always the picture, so the single clip is read as [1:a] and labelled [a0];
        // normalize=0 keeps amix from rescaling the set volumes by the input count.
        auto mix = build_audio_mix_filter({1920, 1080}, {c.clip});
        EXPECT_EQ(mix.graph, std::string("[0:v]scale=1920:1080:flags=bicubic[v];") + c.segment +
                                 "[a0]amix=inputs=1:duration=longest:normalize=0[aout]");
        EXPECT_EQ(mix.outputLabel, "[aout]");
    }
}

TEST(MixGraph, TwoClipsAndTheirMaps) {
    FfmpegCommand command;
    // The second clip is input 2 with label [a1], and its start of 1 s becomes adelay=1000.
    picture_and_mix_args(command, {64, 36}, {clip("a", 0, 1, 0, 1, 0, 0), clip("b", 1, 2, 0, 0.5, 0, 0)});
    ASSERT_EQ(command.args.size(), 6u);
    EXPECT_EQ(command.args[0], "-filter_complex");
    EXPECT_EQ(command.args[1],
              "[0:v]scale=64:36:flags=bicubic[v];[1:a]volume=1,adelay=0:all=1[a0];[2:a]volume=0.5,adelay=1000:all=1[a1];"
              "[a0][a1]amix=inputs=2:duration=longest:normalize=0[aout]");
    EXPECT_EQ(std::vector<std::string>(command.args.begin() + 2, command.args.end()),
              (std::vector<std::string>{"-map", "[v]", "-map", "[aout]"}));

    // With no clips there is no filter graph and no -map: the scale becomes a plain -vf.
    FfmpegCommand silent;
    picture_and_mix_args(silent, {64, 36}, {});
    EXPECT_EQ(silent.args, (std::vector<std::string>{"-vf", "scale=64:36:flags=bicubic"}));
}
