// The Linux installation: `cmake --install` of this build into a temporary
// prefix puts the program, a valid desktop entry and the PNG icons in the
// hicolor theme, and the build draws the five installer icons. The program
// has none of the test host's switches.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
    std::uint32_t out = 0;
    for (std::size_t i = 0; i < 4; ++i) out = (out << 8) | static_cast<unsigned char>(bytes.at(at + i));
    return out;
}

std::uint32_t little_endian(const std::string& bytes, std::size_t at, std::size_t count) {
    std::uint32_t out = 0;
    for (std::size_t i = count; i-- > 0;) out = (out << 8) | static_cast<unsigned char>(bytes.at(at + i));
    return out;
}

// Width and height from a PNG's header; {0, 0} when it is no PNG.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::string& bytes) {
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0) {
        return {0, 0};
    }
    return {big_endian(bytes, 16), big_endian(bytes, 20)};
}

int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Installation : public ::testing::Test {
protected:
    void SetUp() override {
        prefix_ = fs::temp_directory_path() / ("vistaroam-install-" + std::to_string(::getpid()));
        fs::remove_all(prefix_);
    }
    void TearDown() override { fs::remove_all(prefix_); }
    fs::path prefix_;
};

TEST_F(Installation, PutsTheProgramTheDesktopEntryAndTheIconsUnderThePrefix) {
    ASSERT_EQ(run("cmake --install '" VR_BINARY_DIR "' --prefix '" + prefix_.string() + "' > /dev/null"), 0);

    EXPECT_TRUE(fs::is_regular_file(prefix_ / "bin/vistaroam"));
    EXPECT_NE(fs::status(prefix_ / "bin/vistaroam").permissions() & fs::perms::owner_exec, fs::perms::none);

    const fs::path entry = prefix_ / "share/applications/vistaroam.desktop";
    ASSERT_TRUE(fs::is_regular_file(entry));
    EXPECT_EQ(run("desktop-file-validate '" + entry.string() + "'"), 0);
    const std::string text = read_file(entry);
    EXPECT_NE(text.find("\nExec=vistaroam\n"), std::string::npos);
    EXPECT_NE(text.find("\nIcon=vistaroam\n"), std::string::npos);

    // The launcher finds the icon named in the entry in the hicolor theme.
    const struct {
        const char* folder;
        std::uint32_t pixels;
    } icons[] = {{"32x32", 32}, {"128x128", 128}, {"128x128@2", 256}};
    for (const auto& icon : icons) {
        const fs::path path = prefix_ / "share/icons/hicolor" / icon.folder / "apps/vistaroam.png";
        EXPECT_EQ(png_size(read_file(path)), std::make_pair(icon.pixels, icon.pixels)) << path;
    }
}

// The test host's switches (a keyring double, loopback mocks past the
// local-address guard) exist in the test host only, never in the program.
TEST(Program, CarriesNoTestHostSwitch) {
    const std::string program = read_file(fs::path(VR_BINARY_DIR) / "vistaroam");
    ASSERT_FALSE(program.empty());
    for (const char* flag : {"--loopback-services", "--memory-keyring"}) {
        EXPECT_EQ(program.find(flag), std::string::npos) << flag;
        EXPECT_NE(read_file(fs::path(VR_BINARY_DIR) / "vistaroam-testhost").find(flag), std::string::npos) << flag;
    }
}

TEST(InstallerIcons, AreDrawnFromTheWindowIconInEveryFormat) {
    const fs::path icons = fs::path(VR_BINARY_DIR) / "icons";
    EXPECT_EQ(png_size(read_file(icons / "32x32.png")), std::make_pair(32u, 32u));
    EXPECT_EQ(png_size(read_file(icons / "128x128.png")), std::make_pair(128u, 128u));
    EXPECT_EQ(png_size(read_file(icons / "128x128@2x.png")), std::make_pair(256u, 256u));

    // ICNS: "icns", the file's length, then entries of type, length, PNG.
    const std::string icns = read_file(icons / "icon.icns");
    ASSERT_GE(icns.size(), 8u);
    EXPECT_EQ(icns.substr(0, 4), "icns");
    EXPECT_EQ(big_endian(icns, 4), icns.size());
    std::vector<std::string> types;
    for (std::size_t at = 8; at + 8 <= icns.size();) {
        const std::uint32_t length = big_endian(icns, at + 4);
        ASSERT_GE(length, 8u);
        ASSERT_LE(at + length, icns.size());
        types.push_back(icns.substr(at, 4));
        EXPECT_NE(png_size(icns.substr(at + 8, length - 8)).first, 0u) << icns.substr(at, 4);
        at += length;
    }
    EXPECT_EQ(types, (std::vector<std::string>{"ic11", "ic07", "ic08", "ic09"}));

    // ICO: reserved 0, type 1, a directory whose entries point at PNGs of
    // the size they name (0 for 256).
    const std::string ico = read_file(icons / "icon.ico");
    ASSERT_GE(ico.size(), 6u);
    EXPECT_EQ(little_endian(ico, 0, 2), 0u);
    EXPECT_EQ(little_endian(ico, 2, 2), 1u);
    const std::uint32_t count = little_endian(ico, 4, 2);
    EXPECT_EQ(count, 3u);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = 6 + 16 * i;
        const std::uint32_t side = static_cast<unsigned char>(ico.at(entry)) ? static_cast<unsigned char>(ico.at(entry)) : 256;
        const std::uint32_t size = little_endian(ico, entry + 8, 4);
        const std::uint32_t offset = little_endian(ico, entry + 12, 4);
        ASSERT_LE(offset + size, ico.size());
        EXPECT_EQ(png_size(ico.substr(offset, size)), std::make_pair(side, side));
    }
}

} // namespace
