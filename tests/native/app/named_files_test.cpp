// Files that a project or a label-pack list names are read only when they are
// regular files of a bounded size: a pipe, a device or a huge sparse file
// gives a clear error at once, through the command surface as the page calls
// it, and the other commands keep answering meanwhile.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "call_helpers.hpp"
#include "storage/scratch.hpp"

namespace fs = std::filesystem;

namespace vr {
namespace {

using testing_support::call;
using Clock = std::chrono::steady_clock;

class NamedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
        // Sparse: takes no room on the disk, but reads as 600 MB of zeros.
        int fd = ::open((dir / "huge.txt").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(600) << 20), 0);
        ::close(fd);
    }
    static std::string quoted(const fs::path& p) { return Json(p.string()).dump(); }

    test::ScratchDir scratch;
    const fs::path dir = scratch.path();
};

TEST_F(NamedFiles, ReadTextFileRefusesPipesDevicesAndHugeFilesAtOnce) {
    struct Case {
        fs::path path;
        std::string error;
    };
    const Case cases[] = {
        {dir / "pipe", "Not a regular file"},
        {"/dev/zero", "Not a regular file"},
        {"/dev/urandom", "Not a regular file"},
        {dir / "huge.txt", "larger than 512 MB"},
    };
    for (const auto& c : cases) {
        const auto start = Clock::now();
        const Reply reply = call("read_text_file", R"({"path":)" + quoted(c.path) + "}");
        EXPECT_FALSE(reply.ok) << c.path;
        EXPECT_NE(reply.body.find(c.error), std::string::npos) << c.path << ": " << reply.body;
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(2)) << c.path;
        EXPECT_TRUE(call("path_exists", R"({"path":)" + quoted(dir) + "}").ok);
    }
}

TEST_F(NamedFiles, AProjectWhoseAssetSourceIsAPipeOrADeviceOpensWithAClearError) {
    for (const fs::path& source : {dir / "pipe", fs::path("/dev/zero"), dir / "huge.txt"}) {
        Json project = {{"name", "p"},
                        {"assets", Json::array({{{"id", "a"}, {"kind", "geojson"}, {"sourcePath", source.string()}}})}};
        const fs::path file = dir / "p.skyloom";
        std::ofstream(file) << project.dump();
        const auto start = Clock::now();
        const Reply reply = call("open_project_file", R"({"path":)" + quoted(file) + "}");
        EXPECT_FALSE(reply.ok) << source;
        EXPECT_TRUE(reply.body.find("Not a regular file") != std::string::npos ||
                    reply.body.find("larger than 512 MB") != std::string::npos)
            << reply.body;
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(2)) << source;
    }
    // A thumbnail that is a pipe is no thumbnail: the project still opens.
    Json project = {{"name", "p"}, {"thumbnailPath", (dir / "pipe").string()}};
    std::ofstream(dir / "t.skyloom") << project.dump();
    const Reply reply = call("open_project_file", R"({"path":)" + quoted(dir / "t.skyloom") + "}");
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(reply.body.find("thumbnailDataUrl"), std::string::npos);
}

// The thread that delivers a call (the window's, in the desktop program) is
// never the one that touches the disk.
TEST_F(NamedFiles, DiskCommandsNeverRunOnTheCallingThread) {
    const auto caller = std::this_thread::get_id();
    std::thread::id ran;
    std::promise<void> answered;
    auto done = answered.get_future();
    ASSERT_TRUE(dispatch(CommandMessage{"path_exists", testing_support::parsed(R"({"path":"/"})"), {}}, [&](Reply) {
        ran = std::this_thread::get_id();
        answered.set_value();
    }));
    ASSERT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_NE(ran, caller);
}

} // namespace
} // namespace vr
