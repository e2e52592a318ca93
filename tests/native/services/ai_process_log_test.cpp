// The AI process log: one sorted, compact JSON line per call.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "mock_server.hpp"
#include "services/commands.hpp"

using namespace vr;
using namespace vr::test;

namespace {

TEST(AiProcessLog, AppendsSortedCompactLinesPerSession) {
    TempDir dir;
    const std::string project = (dir / "Tour.skyloom").string();
    auto event = Json::parse(R"({"type":"model_request","turn":0,"detail":{"z":1.0,"a":"雨"}})");
    auto first = services::append_ai_process_log({project, "2026-01-02T03-04-05-ab12cd34-produce", event});
    ASSERT_TRUE(first.ok()) << first.error();
    const auto file = dir / "Tour.assets/logs/ai/2026-01-02T03-04-05-ab12cd34-produce.jsonl";
    EXPECT_EQ(first.value(), file.string());
    ASSERT_TRUE(services::append_ai_process_log({project, "2026-01-02T03-04-05-ab12cd34-produce", Json("hello")}).ok());
    EXPECT_EQ(read_file(file), "{\"detail\":{\"a\":\"雨\",\"z\":1.0},\"turn\":0,\"type\":\"model_request\"}\n\"hello\"\n");

    auto iso = services::append_ai_process_log({project, "2026-01-02T03:04:05.123Z", Json(nullptr)});
    EXPECT_EQ(iso.value(), (dir / "Tour.assets/logs/ai/2026-01-02T03-04-05-123Z.jsonl").string());
    auto punct = services::append_ai_process_log({project, ":::", Json(1)});
    EXPECT_EQ(punct.value(), (dir / "Tour.assets/logs/ai/Untitled Earth Project.jsonl").string());
}

TEST(AiProcessLog, AProjectPathWithoutFolderWritesNothing) {
    auto result = services::append_ai_process_log({"", "s", Json::object()});
    EXPECT_EQ(result.error(), "Project path has no parent directory");
}

// Every file lands in the project's "logs/ai" folder, whatever the session id
// says: separators and dots are not kept in the file name.
TEST(AiProcessLog, TheSessionIdNeverLeavesTheLogFolder) {
    TempDir dir;
    const std::string project = (dir / "films/Tour.skyloom").string();
    std::filesystem::create_directories(dir / "films");
    const auto folder = dir / "films/Tour.assets/logs/ai";
    struct Case {
        const char* sessionId;
        const char* fileName;
    };
    for (const Case& c : {Case{"../../escape", "escape.jsonl"}, Case{"/etc/passwd", "etc-passwd.jsonl"},
                          Case{"a/../../b", "a-------b.jsonl"}, Case{"..", "Untitled Earth Project.jsonl"}}) {
        auto written = services::append_ai_process_log({project, c.sessionId, Json::object()});
        ASSERT_TRUE(written.ok()) << c.sessionId << ": " << written.error();
        EXPECT_EQ(written.value(), (folder / c.fileName).string()) << c.sessionId;
    }
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 4u);
}

// A pipe, with or without a reader, or a link in the log's place is refused
// at once: the call never waits on it, and nothing is written through a link.
TEST(AiProcessLog, APipeOrALinkInTheLogsPlaceIsRefusedAtOnce) {
    TempDir dir;
    const std::string project = (dir / "Tour.skyloom").string();
    const auto folder = dir / "Tour.assets/logs/ai";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::mkfifo((folder / "piped.jsonl").c_str(), 0600), 0);
    auto unread = services::append_ai_process_log({project, "piped", Json::object()});
    EXPECT_FALSE(unread.ok());
    const int reader = ::open((folder / "piped.jsonl").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    auto read = services::append_ai_process_log({project, "piped", Json::object()});
    ::close(reader);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), "Not a regular file: a device, a pipe or a socket is not written to");

    std::ofstream(dir / "elsewhere.txt") << "kept\n";
    std::filesystem::create_symlink(dir / "elsewhere.txt", folder / "linked.jsonl");
    EXPECT_FALSE(services::append_ai_process_log({project, "linked", Json::object()}).ok());
    EXPECT_EQ(read_file(dir / "elsewhere.txt"), "kept\n");
}

TEST(AiProcessLog, AppendsToWhatIsThereAndKeepsSessionsApart) {
    TempDir dir;
    const std::string project = (dir / "Tour.skyloom").string();
    const auto folder = dir / "Tour.assets/logs/ai";
    std::filesystem::create_directories(folder);
    {
        std::ofstream earlier(folder / "s1.jsonl");
        earlier << "{\"type\":\"session_started\"}\n";
    }
    ASSERT_TRUE(services::append_ai_process_log({project, "s1", Json::parse(R"({"type":"model_request"})")}).ok());
    ASSERT_TRUE(services::append_ai_process_log({project, "s2", Json::parse(R"([1,"二",null])")}).ok());
    EXPECT_EQ(read_file(folder / "s1.jsonl"), "{\"type\":\"session_started\"}\n{\"type\":\"model_request\"}\n");
    EXPECT_EQ(read_file(folder / "s2.jsonl"), "[1,\"二\",null]\n");
}

TEST(AiProcessLog, AFolderThatCannotBeMadeIsAClearError) {
    TempDir dir;
    const std::string project = (dir / "Tour.skyloom").string();
    std::filesystem::create_directories(dir / "Tour.assets");
    { std::ofstream blocker(dir / "Tour.assets/logs"); }
    auto result = services::append_ai_process_log({project, "s", Json::object()});
    ASSERT_FALSE(result.ok());
    EXPECT_THAT(result.error(), ::testing::AnyOf("Not a directory (os error 20)", "File exists (os error 17)"));

    // A folder where the log file should be: the open fails, nothing is written.
    std::filesystem::remove(dir / "Tour.assets/logs");
    std::filesystem::create_directories(dir / "Tour.assets/logs/ai/s.jsonl");
    auto blocked = services::append_ai_process_log({project, "s", Json::object()});
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error(), "Is a directory (os error 21)");
}

} // namespace
