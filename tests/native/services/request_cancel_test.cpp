// The switch that ends web-service requests when the program closes: a
// request waiting on a service that never answers, or on a body that stopped
// coming, ends at once with the cancellation as its cause; a later request
// sends nothing; a command answers its usual failure text with that cause.
#include <gtest/gtest.h>

#include <future>

#include "app/call_helpers.hpp"
#include "mock_server.hpp"
#include "services/http_client.hpp"
#include "services/request_cancel.hpp"

using namespace vr;
using namespace vr::test;
using namespace std::chrono_literals;
using services::HttpClient;
using services::HttpClientOptions;
using services::HttpFailure;
using services::HttpReply;

namespace {

constexpr const char* kCancelled = "cancelled (the window was closed)";

class RequestCancel : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // Sends half a body, then nothing until the test ends.
        api.get("/half", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [this](std::size_t offset, httplib::DataSink& sink) {
                if (offset == 0) {
                    sink.write("half", 4);
                    return true;
                }
                released.wait_for(20s);
                sink.done();
                return true;
            });
        });
        api.get("/whole", [](const httplib::Request&, httplib::Response& res) { res.set_content("whole", "text/plain"); });
        api.start();
    }
    void TearDown() override {
        release.set_value();
        ServicesTest::TearDown();
    }

    HttpClient client(const std::string& service) const {
        HttpClientOptions options;
        options.serviceAddresses = {service};
        options.acceptCompressed = false;
        return HttpClient::build(std::move(options)).value();
    }

    // Sends the request on another thread, cancels once it is under way and
    // gives the reply with the time from the cancellation to the reply.
    std::pair<HttpReply, std::chrono::steady_clock::duration> cancelled_midway(const HttpClient& c, std::string url) {
        auto reply = std::async(std::launch::async, [&c, url] { return c.send({"GET", url, {}, ""}); });
        EXPECT_EQ(reply.wait_for(700ms), std::future_status::timeout) << "the request ended before the cancellation";
        const auto at = std::chrono::steady_clock::now();
        services::cancel_all_requests("the window was closed");
        HttpReply got = reply.get();
        return {std::move(got), std::chrono::steady_clock::now() - at};
    }

    MockServer api;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
};

TEST_F(RequestCancel, ARequestWaitingForAReplyEndsAtOnce) {
    SilentService silent;
    auto [reply, took] = cancelled_midway(client(silent.url()), silent.url("/v1/audio/"));
    EXPECT_EQ(reply.failure, HttpFailure::transport);
    EXPECT_EQ(reply.error, "error sending request for url (" + silent.url("/v1/audio/") + "): " + kCancelled);
    EXPECT_LT(took, 3s) << "the transfer went on after the cancellation";
    EXPECT_EQ(silent.requests(), 1) << "the request was under way when it was cancelled";
}

TEST_F(RequestCancel, ABodyThatStoppedComingEndsAtOnce) {
    auto [reply, took] = cancelled_midway(client(api.url()), api.url("/half"));
    EXPECT_EQ(reply.failure, HttpFailure::body_read);
    EXPECT_EQ(reply.error, "request or response body error for url (" + api.url("/half") + "): " + kCancelled);
    EXPECT_LT(took, 3s);
}

TEST_F(RequestCancel, OnceCancelledNothingIsSentUntilResumed) {
    services::cancel_all_requests("the window was closed");
    services::cancel_all_requests("a second reason"); // the first one stands
    const HttpReply refused = client(api.url()).send({"GET", api.url("/whole"), {}, ""});
    EXPECT_EQ(refused.failure, HttpFailure::transport);
    EXPECT_EQ(refused.error, "error sending request for url (" + api.url("/whole") + "): " + kCancelled);
    EXPECT_EQ(api.count(), 0u);

    services::resume_requests_for_tests();
    const HttpReply sent = client(api.url()).send({"GET", api.url("/whole"), {}, ""});
    ASSERT_TRUE(sent.success()) << sent.error;
    EXPECT_EQ(sent.body, "whole");
}

// As the interface receives it: the search command's own failure text, with
// the cancellation as the cause.
TEST_F(RequestCancel, AnAudioSearchAnswersItsFailureTextWithTheCause) {
    SilentService silent;
    auto table = services::default_service_endpoints();
    table.openverseApi = silent.url();
    use_endpoints(table);
    auto answer = std::async(std::launch::async, [] {
        return testing_support::call("search_online_audio",
                                     R"({"request":{"query":"rain","category":"sound-effect","page":1,"pageSize":5}})");
    });
    ASSERT_EQ(answer.wait_for(700ms), std::future_status::timeout);
    services::cancel_all_requests("the window was closed");
    ASSERT_EQ(answer.wait_for(5s), std::future_status::ready);
    const Reply reply = answer.get();
    EXPECT_FALSE(reply.ok);
    const std::string prefix = "Openverse search failed: error sending request for url (" + silent.url("/v1/audio/?q=rain");
    EXPECT_EQ(reply.body.rfind(prefix, 0), 0u) << reply.body;
    EXPECT_TRUE(reply.body.ends_with(std::string("): ") + kCancelled)) << reply.body;
}

} // namespace
