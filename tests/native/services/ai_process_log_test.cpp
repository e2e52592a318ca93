// The AI process log: one sorted, compact JSON line per call.
#include <gtest/gtest.h>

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

} // namespace
