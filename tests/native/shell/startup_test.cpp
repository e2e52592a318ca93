// Start-up: the window icon decodes into the context, and every failure on
// the way to the window ends the process with its message and exit code 101
// before the shell is ever asked to open a window.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/icon.hpp"
#include "app/run.hpp"

namespace {

// The bundled PNG bytes are copied into a vector so that cases can cut or alter them.
std::vector<unsigned char> bundled_icon() {
    auto png = vr::bundled_icon_png();
    return {png.begin(), png.end()};
}

// A shell that says so and leaves with 0 if it is ever reached.
vr::Outcome<vr::Unit> window_opened(vr::AppContext) {
    // Exiting with 0 makes a death test that expects 101 fail, with "window opened" on stderr, if
    // start-up ever reaches the shell.
    std::fprintf(stderr, "window opened\n");
    std::exit(0);
}

TEST(WindowIcon, TheBundledIconIsA512SquareRgbaImage) {
    auto icon = vr::decode_png_icon(vr::bundled_icon_png());
    ASSERT_TRUE(icon.ok()) << icon.error();
    EXPECT_EQ(icon.value().width, 512u);
    EXPECT_EQ(icon.value().height, 512u);
    // Four bytes per pixel: 512 × 512 × 4 = 1,048,576.
    EXPECT_EQ(icon.value().rgba.size(), 512u * 512u * 4u);
}

struct BrokenIcon {
    const char* name;
    std::vector<unsigned char> bytes;
};

std::vector<BrokenIcon> broken_icons() {
    const auto good = bundled_icon();
    std::vector<unsigned char> bad_crc = good;
    // A PNG opens with 8 signature bytes, then the IHDR length (4), type (4) and data (13). Offset
    // 29 is therefore the first byte of IHDR's CRC.
    bad_crc[29] ^= 0xff; // inside IHDR
    return {
        {"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}},
        {"empty", {}},
        {"cut after the header", {good.begin(), good.begin() + 40}},
        {"cut in half", {good.begin(), good.begin() + good.size() / 2}},
        {"header checksum broken", bad_crc},
    };
}

// Any non-empty message is accepted, since the cause text comes from the decoder.
TEST(WindowIcon, BrokenBytesAreADecodeErrorWithTheDecodersCause) {
    for (const auto& broken : broken_icons()) {
        auto icon = vr::decode_png_icon(broken.bytes);
        EXPECT_FALSE(icon.ok()) << broken.name;
        if (!icon.ok()) {
            EXPECT_FALSE(icon.error().empty()) << broken.name;
        }
    }
}

using StartUpDeathTest = ::testing::Test;

TEST_F(StartUpDeathTest, ABrokenIconStopsTheProgramBeforeAnyWindow) {
    // The threadsafe style runs each death test in a freshly started copy of the test program.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto& broken : broken_icons()) {
        // The pattern demands that the message start the output and carry a cause after the colon.
        EXPECT_EXIT(vr::run_with(vr::StartUp{vr::FileTable{}, broken.bytes, &window_opened}),
                    ::testing::ExitedWithCode(101), "^failed to decode bundled window icon: .+")
            << broken.name;
    }
}

TEST_F(StartUpDeathTest, AShellThatCannotRunStopsTheProgramWithItsCause) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto icon = bundled_icon();
    // A shell that reports failure ends the process with 101 and its message on one line.
    EXPECT_EXIT(vr::run_with(vr::StartUp{vr::FileTable{}, icon,
                                         [](vr::AppContext) -> vr::Outcome<vr::Unit> {
                                             return vr::fail("cannot open a display");
                                         }}),
                ::testing::ExitedWithCode(101), "^failed to run Vistaroam: cannot open a display\n");
}

TEST(StartUp, TheShellGetsTheContextWithTheTableTheConfigurationAndTheIcon) {
    const auto icon = bundled_icon();
    bool ran = false;
    // When the shell succeeds, run_with returns normally, so this check runs in the test process
    // itself.
    vr::run_with(vr::StartUp{vr::bundled_file_table(), icon, [&](vr::AppContext context) -> vr::Outcome<vr::Unit> {
                                 ran = true;
                                 // Equal data pointers show that the context refers to the bundled
                                 // table's entries rather than to a copy of them.
                                 EXPECT_EQ(context.files.entries.data(), vr::bundled_file_table().entries.data());
                                 EXPECT_NE(context.files.find("/index.html"), nullptr);
                                 EXPECT_EQ(context.default_icon.width, 512u);
                                 EXPECT_EQ(context.default_icon.rgba.size(), 512u * 512u * 4u);
                                 const auto& window = context.config.window;
                                 EXPECT_EQ(window.label, "main");
                                 EXPECT_EQ(window.title, "Vistaroam");
                                 EXPECT_EQ(window.width, 1440);
                                 EXPECT_EQ(window.height, 920);
                                 EXPECT_EQ(window.min_width, 1180);
                                 EXPECT_EQ(window.min_height, 760);
                                 EXPECT_FALSE(window.decorated);
                                 return vr::Unit{};
                             }});
    EXPECT_TRUE(ran);
}

} // namespace
