// The chat-completions commands against a loopback mock: the address rule,
// the exact bodies, the replies they return and their texts.
#include <gtest/gtest.h>

#include "mock_server.hpp"
#include "services/chat_completions.hpp"
#include "services/commands.hpp"
#include "services/video_plan_contract.hpp"

using namespace vr;
using namespace vr::test;

namespace {

TEST(ChatCompletionsUrl, TrimsSlashesAndAppendsThePath) {
    EXPECT_EQ(services::chat_completions_url("  https://ai.example/v1/ ").value(), "https://ai.example/v1/chat/completions");
    EXPECT_EQ(services::chat_completions_url("https://ai.example/v1/chat/completions///").value(),
              "https://ai.example/v1/chat/completions");
    EXPECT_EQ(services::chat_completions_url("https://ai.example/v1/Chat/Completions").value(),
              "https://ai.example/v1/Chat/Completions/chat/completions");
    EXPECT_EQ(services::chat_completions_url("///").error(), "Missing provider URL");
}

TEST(VideoPlanContract, IsTheFixedText) {
    EXPECT_EQ(std::string(services::kVideoPlanSystemContract).size(), 2925u);
    EXPECT_TRUE(std::string(services::kVideoPlanSystemContract).starts_with("\nReturn a single valid JSON object only"));
}

class ChatService : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        mock.post("/v1/chat/completions", [this](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content(reply, type);
        });
        mock.start();
    }
    AiAgentTurnRequest turn() {
        return AiAgentTurnRequest{mock.url("/v1/"), " key-123 ", " gpt-x ", {Json::parse(R"({"role":"user","content":"hi"})")}, {}};
    }

    MockServer mock;
    int status = 200;
    std::string type = "application/json";
    std::string reply = R"({"choices":[{"message":{"role":"assistant","content":null,"tool_calls":[{"id":"c1"}]}}]})";
};

TEST_F(ChatService, AgentTurnSendsTheExactBodyAndReturnsTheMessage) {
    auto message = services::run_ai_agent_turn(turn());
    ASSERT_TRUE(message.ok()) << message.error();
    EXPECT_EQ(message.value(), Json::parse(R"({"role":"assistant","content":null,"tool_calls":[{"id":"c1"}]})"));
    auto seen = mock.seen().at(0);
    EXPECT_EQ(seen.body, R"({"messages":[{"content":"hi","role":"user"}],"model":" gpt-x ","stream":false,"temperature":0.2,"tool_choice":"auto","tools":[]})");
    EXPECT_EQ(seen.header("authorization"), "Bearer key-123");
    EXPECT_EQ(seen.header("accept"), "application/json");
    EXPECT_EQ(seen.header("accept-encoding"), "identity");
    EXPECT_EQ(seen.header("content-type"), "application/json");
    EXPECT_EQ(seen.header("User-Agent"), "");
}

TEST_F(ChatService, AgentTurnReplyShapes) {
    reply = R"({"output_text":"Done"})";
    EXPECT_EQ(services::run_ai_agent_turn(turn()).value(), Json::parse(R"({"content":"Done","role":"assistant"})"));
    reply = R"({"choices":[]})";
    EXPECT_EQ(services::run_ai_agent_turn(turn()).value(), Json::parse(reply));
}

TEST_F(ChatService, ArgumentTexts) {
    auto r = turn();
    r.providerUrl = " / ";
    r.apiKey = "";
    EXPECT_EQ(services::run_ai_agent_turn(r).error(), "Missing provider URL");
    r = turn();
    r.apiKey = " ";
    r.model = "";
    EXPECT_EQ(services::run_ai_agent_turn(r).error(), "Missing API key");
    r = turn();
    r.model = "  ";
    EXPECT_EQ(services::run_ai_agent_turn(r).error(), "Missing model name");
    r = turn();
    r.messages.clear();
    EXPECT_EQ(services::run_ai_agent_turn(r).error(), "Missing agent messages");
    EXPECT_EQ(mock.count(), 0u);
    // A key never travels in the clear to another machine.
    r = turn();
    r.providerUrl = "http://10.20.30.40/v1";
    auto plain = services::run_ai_agent_turn(r);
    EXPECT_NE(plain.error().find("must use HTTPS"), std::string::npos) << plain.error();
    EXPECT_EQ(plain.error().find("key-123"), std::string::npos);
}

TEST_F(ChatService, ReplyTexts) {
    status = 500;
    reply = "<html><body>boom</body></html>";
    type = "text/html";
    EXPECT_EQ(services::run_ai_agent_turn(turn()).error(), "AI request failed: 500 Internal Server Error " + reply);
    reply = std::string(1 << 20, 'z');
    EXPECT_EQ(services::run_ai_agent_turn(turn()).error(), "AI request failed: 500 Internal Server Error " + reply.substr(0, 600));
    status = 200;
    reply = std::string(1000, 'y');
    auto bad = services::run_ai_agent_turn(turn());
    ASSERT_TRUE(bad.error().starts_with("AI response JSON decode failed: ")) << bad.error();
    EXPECT_TRUE(bad.error().ends_with(". Body: " + std::string(600, 'y')));
}

TEST_F(ChatService, VideoPlanBodyAndText) {
    reply = R"({"choices":[{"message":{"content":null}}],"output_text":"{\"summary\":\"s\",\"actions\":[]}"})";
    AiVideoPlanRequest r{mock.url("/v1"), "k", "m", "甘肃城市", Json::parse(R"({"zoom":3,"assets":[]})")};
    auto plan = services::generate_ai_video_plan(r);
    ASSERT_TRUE(plan.ok()) << plan.error();
    EXPECT_EQ(plan.value(), R"({"summary":"s","actions":[]})");
    auto body = Json::parse(mock.seen().at(0).body);
    EXPECT_EQ(body["temperature"], 0.4);
    EXPECT_EQ(body["messages"][0]["content"], services::kVideoPlanSystemContract);
    EXPECT_EQ(body["messages"][1]["content"], services::kVideoPlanSystemRole);
    EXPECT_EQ(body["messages"][2]["content"], "User request:\n甘肃城市\n\nCurrent project context:\n{\"assets\":[],\"zoom\":3}");
    reply = R"({"choices":[{"message":{"content":"plan"}}]})";
    EXPECT_EQ(services::generate_ai_video_plan(r).value(), "plan");
    reply = R"({"choices":[{"message":{}}]})";
    EXPECT_EQ(services::generate_ai_video_plan(r).error(), "AI response did not contain text content");
}

} // namespace
