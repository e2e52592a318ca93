// The argument builders: resolution and integer texts, number texts, thread
// counts, frame counts, frame extensions and the per-format codec arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "export/encoding_args.hpp"
#include "export/ffmpeg_command.hpp"
#include "test_support.hpp"

using namespace vr::exporting;

// Each case is either accepted with the expected width and height or refused with an exact
// message. The pieces around the separator must be plain integers: refusals such as "1920x" and "
// 1920x1080" carry the integer parser's own texts, while a wrong or extra separator gives "Invalid
// resolution: " plus the input. Only a lowercase 'x' is a separator, a leading '+' is allowed, and
// 4294967295 is the largest side accepted; one more overflows.
TEST(ParseResolution, AcceptsAndRefusesLikeTheIntegerParser) {
    struct Case {
        const char* text;
        std::uint32_t w, h;
        // A null error marks a case that must be accepted; any other value is the exact refusal
        // text.
        const char* error; // nullptr: accepted
    };
    const Case cases[] = {
        {"1920x1080", 1920, 1080, nullptr},
        {"+1920x1080", 1920, 1080, nullptr},
        {"0x0", 0, 0, nullptr},
        {"4294967295x1", 4294967295u, 1, nullptr},
        {"1920X1080", 0, 0, "Invalid resolution: 1920X1080"},
        {"1920x1080x2", 0, 0, "Invalid resolution: 1920x1080x2"},
        {"1920*1080", 0, 0, "Invalid resolution: 1920*1080"},
        {"1920x", 0, 0, "cannot parse integer from empty string"},
        {"x1080", 0, 0, "cannot parse integer from empty string"},
        {" 1920x1080", 0, 0, "invalid digit found in string"},
        {"1920x-1", 0, 0, "invalid digit found in string"},
        {"+x1", 0, 0, "invalid digit found in string"},
        {"1920x1080p", 0, 0, "invalid digit found in string"},
        {"4294967296x1", 0, 0, "number too large to fit in target type"},
    };
    for (const auto& c : cases) {
        auto r = parse_resolution(c.text);
        if (c.error) {
            ASSERT_FALSE(r.ok()) << c.text;
            EXPECT_EQ(r.error(), c.error) << c.text;
        } else {
            // The error is streamed only to explain an unexpected refusal.
            ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
            EXPECT_EQ(r.value().width, c.w) << c.text;
            EXPECT_EQ(r.value().height, c.h) << c.text;
        }
    }
}

// Leading zeros and one leading '+' are accepted. A '-' is refused even on zero, and so are a
// second sign and exponent notation. A 20-digit value overflows the 32-bit target and gets its own
// message.
TEST(ParseU32, LeadingZerosAndBounds) {
    EXPECT_EQ(parse_u32("007").value(), 7u);
    EXPECT_EQ(parse_u32("+7").value(), 7u);
    EXPECT_EQ(parse_u32("-0").error(), "invalid digit found in string");
    EXPECT_EQ(parse_u32("++7").error(), "invalid digit found in string");
    EXPECT_EQ(parse_u32("1e3").error(), "invalid digit found in string");
    EXPECT_EQ(parse_u32("99999999999999999999").error(), "number too large to fit in target type");
}

// three_decimals always prints exactly three decimals. The exact binary tie 2.0625 prints as
// "2.062", and 1e-7 prints as "0.000". shortest_number drops trailing zeros and never switches to
// exponent form, even for 1e21 or 1e-7.
TEST(NumberTexts, ThreeDecimalsShortestAndRounding) {
    struct Case {
        double v;
        const char* three;
        const char* shortest;
    };
    const Case cases[] = {
        {0, "0.000", "0"},       {1.5, "1.500", "1.5"},   {12.3456, "12.346", "12.3456"},
        {2.0625, "2.062", "2.0625"}, {1.0, "1.000", "1"},  {0.8, "0.800", "0.8"},
        {1.25, "1.250", "1.25"}, {1e21, "1000000000000000000000.000", "1000000000000000000000"},
        {1e-7, "0.000", "0.0000001"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(three_decimals(c.v), c.three) << c.v;
        EXPECT_EQ(shortest_number(c.v), c.shortest) << c.v;
    }
    // Unlike that tie in three_decimals, 2.5 rounds up to 3. The product 0.0025 * 1000 must also
    // give 3, even though 0.0025 is not exact in binary.
    EXPECT_EQ(round_to_u64(2.5), 3u);
    EXPECT_EQ(round_to_u64(0.0025 * 1000), 3u);
    // Negative input and NaN give 0, and values past the 64-bit range saturate to its maximum
    // instead of wrapping.
    EXPECT_EQ(round_to_u64(-4), 0u);
    EXPECT_EQ(round_to_u64(std::nan("")), 0u);
    EXPECT_EQ(round_to_u64(1e30), std::numeric_limits<std::uint64_t>::max());
    // non_negative turns -0.0 and NaN into a value that prints "0.000", so neither "-0.000" nor
    // "nan" can reach an argument.
    EXPECT_EQ(three_decimals(non_negative(-0.0)), "0.000");
    EXPECT_EQ(three_decimals(non_negative(std::nan(""))), "0.000");
}

// The table fits processors minus two, kept within 2 to 8. For example, 9 processors give 7, 10
// give 8, 64 are capped at 8, and 0 through 4 all give the floor of 2.
TEST(Threads, FollowProcessorCount) {
    const std::pair<unsigned, unsigned> cases[] = {{0, 2}, {1, 2}, {2, 2}, {4, 2}, {5, 3},
                                                   {6, 4}, {9, 7}, {10, 8}, {64, 8}};
    for (auto [processors, threads] : cases) EXPECT_EQ(threads_for_processors(processors), threads) << processors;
    FfmpegCommand command;
    ffmpeg_threads_arg(command);
    // Only the shape is checked: "-threads" followed by one count, since the count depends on the
    // machine running the test.
    ASSERT_EQ(command.args.size(), 2u);
    EXPECT_EQ(command.args[0], "-threads");
}

// Frames are fps times duration, rounded, and never fewer than one second's worth. So 25 fps for
// 2.02 s is 50.5 and rounds to 51, 0.2 s at 30 fps still gives 30, and NaN or a negative duration
// behaves like one second. Zero fps yields a single frame even for an infinite duration, and
// infinity at 30 fps saturates to the 32-bit maximum.
TEST(TotalFrames, RoundsAndClamps) {
    struct Case {
        std::uint32_t fps;
        double duration;
        std::uint32_t frames;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {30, 12, 360}, {30, 0.2, 30}, {0, 10, 1}, {25, 2.02, 51}, {24, 2.5, 60},
        {30, std::nan(""), 30}, {30, inf, 4294967295u}, {0, inf, 1}, {30, -5, 30},
    };
    for (const auto& c : cases) EXPECT_EQ(total_frames(c.fps, c.duration), c.frames) << c.fps << " " << c.duration;
}

TEST(FrameExtension, ChosenByFormatAndFrameFormat) {
    struct Case {
        const char* format;
        std::optional<std::string> frameFormat;
        const char* ext;
    };
    // For mp4-h264 the requested frame format is matched case-sensitively: "png" gives png, and
    // anything else, including "PNG" or none, gives jpg. A PNG sequence always uses png, whatever
    // was asked.
    const Case cases[] = {
        {"mp4-h264", "png", "png"},     {"mp4-h264", "jpeg", "jpg"},   {"mp4-h264", std::nullopt, "jpg"},
        {"mp4-h264", "PNG", "jpg"},     {"png-sequence", "jpeg", "png"}, {"webm-vp9", "png", "png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frame_extension_for(export_format(c.format), c.frameFormat), c.ext) << c.format;
    for (const char* ok : {"png", "jpg", "jpeg"}) EXPECT_TRUE(is_accepted_frame_extension(ok));
    // Only the exact lowercase names pass, which keeps empty and path-like values such as "../x"
    // out of frame file names.
    for (const char* bad : {"PNG", "webp", "", "../x"}) EXPECT_FALSE(is_accepted_frame_extension(bad));
    // Indices are zero-padded to six digits, and longer indices are written in full without
    // truncation.
    EXPECT_EQ(frame_file_name(7, "png"), "frame_000007.png");
    EXPECT_EQ(frame_file_name(1234567, "jpg"), "frame_1234567.jpg");
}

TEST(CodecArgs, PerFormatWithAndWithoutAudio) {
    using V = std::vector<std::string>;
    struct Case {
        const char* format;
        V withoutAudio;
        V audio;
        const char* defaultName;
    };
    // The format name is matched exactly: "MP4", "WEBM-VP9" and the empty string all get the H.264
    // MP4 arguments and file name. A PNG sequence adds no codec arguments, with or without audio,
    // and its default name has no extension.
    const Case cases[] = {
        {"mp4-h264", {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-crf", "18"},
         {"-c:a", "aac", "-b:a", "192k"}, "vistaroam-17.mp4"},
        {"MP4", {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-crf", "18"},
         {"-c:a", "aac", "-b:a", "192k"}, "vistaroam-17.mp4"},
        {"", {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-crf", "18"},
         {"-c:a", "aac", "-b:a", "192k"}, "vistaroam-17.mp4"},
        {"WEBM-VP9", {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-crf", "18"},
         {"-c:a", "aac", "-b:a", "192k"}, "vistaroam-17.mp4"},
        {"webm-vp9", {"-c:v", "libvpx-vp9", "-b:v", "0", "-crf", "32", "-pix_fmt", "yuv420p"},
         {"-c:a", "libopus", "-b:a", "160k"}, "vistaroam-17.webm"},
        {"prores-422", {"-c:v", "prores_ks", "-profile:v", "3", "-pix_fmt", "yuv422p10le"},
         {"-c:a", "pcm_s16le"}, "vistaroam-17.mov"},
        {"png-sequence", {}, {}, "vistaroam-17-png-sequence"},
    };
    for (const auto& c : cases) {
        FfmpegCommand silent, mixed;
        codec_args(silent, export_format(c.format), false);
        codec_args(mixed, export_format(c.format), true);
        EXPECT_EQ(silent.args, c.withoutAudio) << c.format;
        // With audio, the expected list is the silent list followed by the audio arguments, so
        // video arguments must come first.
        V both = c.withoutAudio;
        both.insert(both.end(), c.audio.begin(), c.audio.end());
        EXPECT_EQ(mixed.args, both) << c.format;
        // The default name joins the exports folder with a fixed prefix, the given id and the
        // format's extension or suffix.
        EXPECT_EQ(default_export_file_name("/x/exports", "17", export_format(c.format)),
                  std::filesystem::path("/x/exports") / c.defaultName)
            << c.format;
    }
    // The text is a key=value pair naming the keyframe count.
    EXPECT_EQ(metadata_comment(3), "comment=Vistaroam export, 3 camera keyframes");
}

TEST(EncodedSize, OddSidesRoundedToEvenForH264Only) {
    struct Case {
        const char* format;
        Resolution in, out;
    };
    // Only H.264 changes the size: odd sides drop to the even number below, 65x37 to 64x36, except
    // a side of 1, which rises to 2 rather than becoming 0.
    const Case cases[] = {
        {"mp4-h264", {65, 37}, {64, 36}}, {"mp4-h264", {64, 36}, {64, 36}}, {"mp4-h264", {1, 1}, {2, 2}},
        {"webm-vp9", {65, 37}, {65, 37}}, {"png-sequence", {65, 37}, {65, 37}},
    };
    for (const auto& c : cases) {
        auto r = encoded_size(export_format(c.format), c.in);
        EXPECT_EQ(r.width, c.out.width) << c.format << " " << c.in.width;
        EXPECT_EQ(r.height, c.out.height) << c.format << " " << c.in.height;
    }
}

// A non-empty override wins, and an empty override counts as none. Otherwise an "ffmpeg" file in
// the given folder is used, and failing that the bare name, left for a search of PATH.
TEST(FfmpegProgram, OverrideThenBesideTheProgramThenPath) {
    vr::test::TempDir dir;
    const std::string folder = dir.path().string();
    EXPECT_EQ(ffmpeg_program(nullptr, folder), "ffmpeg");
    EXPECT_EQ(ffmpeg_program(nullptr, ""), "ffmpeg");
    vr::test::write_text(dir / "ffmpeg", "");
    EXPECT_EQ(ffmpeg_program(nullptr, folder), (dir / "ffmpeg").string());
    EXPECT_EQ(ffmpeg_program("", folder), (dir / "ffmpeg").string());
    EXPECT_EQ(ffmpeg_program("/opt/other/ffmpeg", folder), "/opt/other/ffmpeg");
    // After the file is removed, the bare name comes back, so the folder is looked at on each
    // call.
    std::filesystem::remove(dir / "ffmpeg");
    EXPECT_EQ(ffmpeg_program(nullptr, folder), "ffmpeg");
    // The "file:" prefix is added unconditionally, so FFmpeg treats "-" as a file of that name
    // rather than standard output, and a URL-shaped name as a local path.
    EXPECT_EQ(file_arg("-"), "file:-");
    EXPECT_EQ(file_arg("http://example.invalid/x.mp4"), "file:http://example.invalid/x.mp4");
}

TEST(FfmpegProgram, NoArgumentWithANulIsStarted) {
    vr::test::TempDir dir;
    const auto victim = dir / "keep.mp4";
    vr::test::write_text(victim, "kept");
    // Exec arguments are C strings that end at the first NUL, so this third argument would reach
    // the shell as the path of keep.mp4 itself, and the script would empty that file.
    FfmpegCommand command{"/bin/sh", {"-c", ": > \"$0\"", victim.string() + std::string("\0", 1) + ".tmp"}};
    std::string error;
    // start_ffmpeg returns null and fills in the message without starting anything; the file's
    // unchanged four bytes show the script never ran.
    EXPECT_EQ(start_ffmpeg(command, error), nullptr);
    EXPECT_EQ(error, "An FFmpeg argument holds a NUL character, which a path cannot contain");
    EXPECT_EQ(std::filesystem::file_size(victim), 4u);
}

TEST(StatusText, ExitCodesAndSignals) {
    // The first member marks a normal exit with a code; otherwise the signal number is reported
    // together with its name.
    vr::platform::ProcessExit exited{true, 1, 0};
    EXPECT_EQ(status_text(exited), "exit code: 1");
    vr::platform::ProcessExit killed{false, -1, 9};
    EXPECT_EQ(status_text(killed), "terminated by signal 9 (SIGKILL)");
}
