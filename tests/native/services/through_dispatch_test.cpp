// The web clients' refusals as the interface receives them: each command is
// called through dispatch, as a carrier calls it, against loopback
// stand-ins.
#include <gtest/gtest.h>

#include "app/call_helpers.hpp"
#include "mock_server.hpp"

using namespace vr;
using namespace vr::test;
using testing_support::call;

namespace {

class ThroughDispatch : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        chat.post("/v1/chat/completions", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"choices":[{"message":{"role":"assistant","content":"hi"}}]})", "application/json");
        });
        chat.start();
    }
    Reply agent_turn(const std::string& providerUrl, const std::string& apiKey) {
        Json request = {{"providerUrl", providerUrl}, {"apiKey", apiKey}, {"model", "m"},
                        {"messages", Json::array({Json{{"role", "user"}, {"content", "hi"}}})}, {"tools", Json::array()}};
        return call(CommandMessage{"run_ai_agent_turn", Json{{"request", request}}, {}});
    }

    MockServer chat;
};

// With every proxy variable set and no_proxy naming only 127.0.0.1, a model
// server on another spelling of loopback gets the key directly.
TEST_F(ThroughDispatch, AKeyForALoopbackServiceNeverGoesToTheProxy) {
    CannedProxy proxy("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
    ScopedVariable httpProxy("http_proxy", proxy.url());
    ScopedVariable httpsProxy("https_proxy", proxy.url());
    ScopedVariable allProxy("all_proxy", proxy.url());
    ScopedVariable noProxy("no_proxy", "127.0.0.1");
    for (const std::string host : {"localhost", "127.0.0.1"}) {
        Reply reply = agent_turn("http://" + host + ":" + std::to_string(chat.port()) + "/v1", "sk-secret");
        EXPECT_TRUE(reply.ok) << host << ": " << reply.body;
    }
    EXPECT_EQ(chat.count(), 2u);
    EXPECT_EQ(proxy.connections(), 0);
}

TEST_F(ThroughDispatch, AKeyWithALineBreakIsRefusedAndNothingIsSent) {
    Reply reply = agent_turn(chat.url("/v1"), "sk-a\nX-Injected: yes");
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.body, "builder error for url (" + chat.url("/v1/chat/completions") +
                              "): the value of the header authorization holds a control character");
    EXPECT_EQ(chat.count(), 0u);
}

} // namespace
