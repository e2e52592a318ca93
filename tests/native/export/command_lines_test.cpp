// The complete FFmpeg argument lists of the four kinds of run.
#include <gtest/gtest.h>

#include "export/finish_export.hpp"
#include "export/narration_tempo.hpp"
#include "export/stream_encoder.hpp"
#include "export/test_pattern.hpp"
#include "test_support.hpp"

using namespace vr::exporting;
using Args = std::vector<std::string>;

namespace {
vr::ExportJob job(std::string format, std::string resolution, std::uint32_t fps, double duration) {
    vr::ExportJob j;
    j.settings.format = std::move(format);
    j.settings.resolution = std::move(resolution);
    j.settings.fps = fps;
    j.duration = duration;
    // Three keyframes is what makes every expected metadata comment read "3 camera keyframes".
    j.keyframes.resize(3);
    return j;
}

// The arguments with the thread count (which depends on the machine) blanked.
Args without_thread_count(Args args) {
    // The i + 1 bound keeps a trailing "-threads" with no value from indexing past the end.
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "-threads") args[i + 1] = "N";
    return args;
}
} // namespace

TEST(CommandLines, StreamingEncoderWithOneClip) {
    vr::test::TempDir dir;
    auto tone = (dir / "tone.wav").string();
    vr::test::write_text(tone, "x");
    auto j = job("mp4-h264", "1920x1080", 30, 12);
    // The missing file is dropped by the audible-clip selection, so only tone.wav appears as an -i
    // input and the mix has one input.
    j.audioClips = {{tone, 0, 10, 0, 1, 0, 0}, {(dir / "missing.wav").string(), 0, 10, 0, 1, 0, 0}};
    auto command = stream_encoder_command(j, "/out/film.mp4", "jpg");
    ASSERT_TRUE(command.ok()) << command.error();
    // The final -t 12.000 comes from the job duration, which caps the output, while the clip's own
    // -t 10.000 only limits how much of the source file is read.
    Args expected = {"-y", "-loglevel", "error", "-f", "image2pipe", "-framerate", "30", "-vcodec", "mjpeg",
                     "-i", "pipe:0", "-ss", "0.000", "-t", "10.000", "-i", "file:" + tone, "-filter_complex",
                     "[0:v]scale=1920:1080:flags=bicubic[v];[1:a]volume=1,adelay=0:all=1[a0];"
                     "[a0]amix=inputs=1:duration=longest:normalize=0[aout]",
                     "-map", "[v]", "-map", "[aout]", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                     "-crf", "18", "-c:a", "aac", "-b:a", "192k", "-threads", "N", "-metadata",
                     "comment=Vistaroam export, 3 camera keyframes", "-t", "12.000", "file:/out/film.mp4"};
    EXPECT_EQ(without_thread_count(command.value().args), expected);
}

TEST(CommandLines, StreamingEncoderRefusals) {
    struct Case {
        const char* format;
        const char* resolution;
        const char* ext;
        const char* error;
    };
    const Case cases[] = {
        {"mp4-h264", "1920*1080", "jpg", "Invalid resolution: 1920*1080"},
        {"mp4-h264", "64x36", "webp", "Unsupported temporary frame extension: webp"},
        {"png-sequence", "64x36", "png", "PNG sequence export cannot use ffmpeg pipe mode"},
    };
    for (const auto& c : cases) {
        auto command = stream_encoder_command(job(c.format, c.resolution, 30, 1), "/o.mp4", c.ext);
        ASSERT_FALSE(command.ok()) << c.format;
        EXPECT_EQ(command.error(), c.error);
    }
    // A NaN duration becomes -t 0.000 and the output path "-" is still wrapped as file:-. Without
    // audio, -vf sits at index 11, so a[12] is the scale string and a[8] is the decoder chosen
    // from the frame extension.
    auto png = stream_encoder_command(job("webm-vp9", "65x37", 30, std::nan("")), "-", "png");
    ASSERT_TRUE(png.ok());
    const Args& a = png.value().args;
    EXPECT_EQ(a[8], "png");
    EXPECT_EQ(a[12], "scale=65:37:flags=bicubic"); // VP9 keeps odd sides
    EXPECT_EQ(a[a.size() - 2], "0.000");
    EXPECT_EQ(a.back(), "file:-");
    // H.264 needs even sides, so 65x37 is rounded down to 64x36; VP9 above kept 65x37.
    auto odd = stream_encoder_command(job("mp4-h264", "65x37", 30, 1), "/o.mp4", "jpg");
    EXPECT_EQ(odd.value().args[12], "scale=64:36:flags=bicubic");
}

TEST(CommandLines, PngSequenceEncode) {
    // Without clips there is a single output: frames read with the temporary extension are
    // rescaled and written as PNGs into the sequence folder.
    auto silent = sequence_encode_command(job("png-sequence", "1920x1080", 30, 2), "/e/vistaroam-1-frames",
                                          "/e/vistaroam-1-png-sequence", "jpg");
    ASSERT_TRUE(silent.ok());
    EXPECT_EQ(silent.value().command.args,
              (Args{"-y", "-framerate", "30", "-i", "file:/e/vistaroam-1-frames/frame_%06d.jpg", "-vf",
                    "scale=1920:1080:flags=bicubic", "file:/e/vistaroam-1-png-sequence/frame_%06d.png"}));
    EXPECT_EQ(silent.value().sequenceFolder, "/e/vistaroam-1-png-sequence");

    vr::test::TempDir dir;
    auto tone = (dir / "t.wav").string();
    vr::test::write_text(tone, "x");
    auto j = job("png-sequence", "64x36", 10, 2);
    j.audioClips = {{tone, 0.5, 1, 0, 1, 0, 0}};
    // The output "/out/trip.png" loses its extension to give the folder "/out/trip"; the mixed
    // audio goes to a second output there, audio-mix.wav as pcm_s16le, and the 0.5 s start becomes
    // adelay=500.
    auto mixed = sequence_encode_command(j, "/f", "/out/trip.png", "png");
    ASSERT_TRUE(mixed.ok());
    EXPECT_EQ(mixed.value().sequenceFolder, "/out/trip");
    EXPECT_EQ(mixed.value().command.args,
              (Args{"-y", "-framerate", "10", "-i", "file:/f/frame_%06d.png", "-ss", "0.000", "-t", "1.000", "-i",
                    "file:" + tone, "-filter_complex",
                    "[0:v]scale=64:36:flags=bicubic[v];[1:a]volume=1,adelay=500:all=1[a0];"
                    "[a0]amix=inputs=1:duration=longest:normalize=0[aout]",
                    "-map", "[v]", "file:/out/trip/frame_%06d.png", "-map", "[aout]", "-c:a", "pcm_s16le",
                    "file:/out/trip/audio-mix.wav"}));

    // The trailing "p" makes the height unparseable, and the parser's own message is returned
    // unchanged as the error.
    EXPECT_EQ(sequence_encode_command(job("png-sequence", "1920x1080p", 30, 2), "/f", "/o", "png").error(),
              "invalid digit found in string");
    // std::filesystem treats ".hidden" as a stem with no extension, so a dotfile name is not
    // stripped down to its parent folder.
    EXPECT_EQ(std::filesystem::path("/x/.hidden").replace_extension(), "/x/.hidden");
}

TEST(CommandLines, TestPattern) {
    auto webm = test_pattern_command(job("webm-vp9", "1280x720", 25, 4), "/e/vistaroam-9.webm");
    ASSERT_TRUE(webm.ok());
    // For VP9, -b:v 0 together with -crf 32 asks for constant-quality encoding with no bitrate
    // target.
    EXPECT_EQ(without_thread_count(webm.value().args),
              (Args{"-y", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=4", "-c:v", "libvpx-vp9",
                    "-b:v", "0", "-crf", "32", "-pix_fmt", "yuv420p", "-threads", "N", "-metadata",
                    "comment=Vistaroam export, 3 camera keyframes", "file:/e/vistaroam-9.webm"}));
    // For a PNG sequence the frame count is duration times rate (2.5 × 24 = 60), and no codec or
    // thread flags are added.
    auto png = test_pattern_command(job("png-sequence", "64x36", 24, 2.5), "/e/f/frame_%06d.png");
    EXPECT_EQ(png.value().args,
              (Args{"-y", "-f", "lavfi", "-i", "testsrc2=size=64x36:rate=24:duration=2.5", "-frames:v", "60",
                    "-metadata", "comment=Vistaroam export, 3 camera keyframes", "file:/e/f/frame_%06d.png"}));
    // A zero duration is raised to 1 s in the source. The source keeps the odd 65x36, and a -vf
    // scale brings the H.264 output down to 64x36.
    auto shortJob = test_pattern_command(job("mp4-h264", "65x36", 10, 0), "/o.mp4");
    EXPECT_EQ(shortJob.value().args[4], "testsrc2=size=65x36:rate=10:duration=1");
    EXPECT_EQ(shortJob.value().args[5], "-vf");
    EXPECT_EQ(shortJob.value().args[6], "scale=64:36:flags=bicubic");
}

TEST(CommandLines, NarrationTempo) {
    struct Case {
        double actual, target;
        const char* filter;
        const char* cut;
    };
    // The tempo is actual over target: 12/10 gives 1.200000, and 10/9.5 ≈ 1.0526316 prints as
    // 1.052632. apad pads a short result with silence, and -t then cuts it exactly to the target
    // length.
    const Case cases[] = {{12, 10, "atempo=1.200000,apad", "10.000"}, {10, 9.5, "atempo=1.052632,apad", "9.500"}};
    for (const auto& c : cases) {
        auto command = narration_tempo_command("/a/n.wav", c.actual / c.target, c.target, "/a/n-timing.mp3");
        EXPECT_EQ(command.args, (Args{"-y", "-i", "file:/a/n.wav", "-filter:a", c.filter, "-t", c.cut, "-c:a",
                                      "libmp3lame", "-q:a", "3", "file:/a/n-timing.mp3"}));
    }
}
