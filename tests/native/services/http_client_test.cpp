// The shared HTTP client: redirections it follows itself, the headers it
// drops on the way, its time limits and its body cap.
#include <gtest/gtest.h>

#include "mock_server.hpp"
#include "services/http_client.hpp"
#include "services/http_status.hpp"
#include "services/reply_text.hpp"
#include "services/web_address.hpp"

using namespace vr;
using namespace vr::test;
using services::HttpClient;
using services::HttpClientOptions;
using services::HttpFailure;
using services::HttpRequest;

namespace {

TEST(HttpTexts, StatusAndFormEncoding) {
    EXPECT_EQ(services::status_text(503), "503 Service Unavailable");
    EXPECT_EQ(services::status_text(429), "429 Too Many Requests");
    EXPECT_EQ(services::status_text(299), "299 <unknown status code>");
    EXPECT_EQ(services::form_encode("a b&c=d/é*-._~"), "a+b%26c%3Dd%2F%C3%A9*-._%7E");
    EXPECT_EQ(services::path_segment("../a b"), "%2E%2E%2Fa%20b");
}

// An address in a failure text never shows a user name or password, nor a
// fragment, and is cut as a reply's quote is, whether the parser reads it or
// not: a service can hand back any text as an address (a speech reply's
// audio address). A password may hold "#", "/" or "?", which make the
// parser read the user name as a host, or refuse the address: what precedes
// the last "@" goes, even where it is a path's.
TEST(HttpTexts, AddressesInTextsLoseTheirUserAndAreCut) {
    const std::string tail(60000, 'a');
    const struct {
        std::string address;
        std::string quoted;
    } cases[] = {
        {"https://user:pw@example.com/a?b#c", "https://example.com/a?b"},
        {"https://user:pw@exa mple.com/a b", "https://exa mple.com/a b"},
        {"https://user:p@w@exa mple.com/", "https://exa mple.com/"},
        {"//user:pw@exa mple.com/x", "//exa mple.com/x"},
        {"user:pw@exa mple.com/x", "exa mple.com/x"},
        {"https://exa mple.com/a@b", "https://b"},
        {"https://user:pw@exa mple.com/a#c", "https://exa mple.com/a"},
        {"https://user:p#ss@example.com/a", "https://example.com/a"},
        {"https://user:p/ss@example.com/a", "https://example.com/a"},
        {"https://user:p?ss@exa mple.com/a", "https://exa mple.com/a"},
        {"https:/user:pw@example.com/a", "https://example.com/a"},
        {"https:/user:pw@exa mple.com/a", "https:/exa mple.com/a"},
        {"https:///user:pw@exa mple.com/a", "https:///exa mple.com/a"},
        {"https:\\\\user:pw@example.com/a", "https:\\\\example.com/a"},
        // Read by the parser with the user name as the host and the password
        // (or its first digits) as the port.
        {"https://user:123#x@example.com/", "https://example.com/"},
        {"https://user:12/34@example.com/a", "https://example.com/a"},
        {"https://user:12?34@example.com/a", "https://example.com/a"},
        {"https://us#er:pw@example.com", "https://example.com"},
        {"https://user:pw@exa mple.com/" + tail, ("https://exa mple.com/" + tail).substr(0, services::kQuotedReplyCharacters)},
    };
    for (const auto& c : cases) EXPECT_EQ(services::address_for_text(c.address), c.quoted) << c.address.substr(0, 60);

    auto client = HttpClient::build({});
    ASSERT_TRUE(client.ok()) << client.error();
    auto reply = client.value().send({"GET", "http://user:pw@exa mple.com/" + tail, {}, ""});
    EXPECT_EQ(reply.failure, HttpFailure::transport);
    EXPECT_EQ(reply.error.find("pw@"), std::string::npos);
    EXPECT_LT(reply.error.size(), 700u) << reply.error.substr(0, 100);
}

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        first.get(R"(/hop/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            int n = std::stoi(req.matches[1].str());
            res.set_redirect(first.url("/hop/" + std::to_string(n + 1)));
        });
        first.get("/away", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(second.url("/landing"));
        });
        first.post("/post-303", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/landing", 303);
        });
        first.get("/landing", [](const httplib::Request&, httplib::Response& res) { res.set_content("here", "text/plain"); });
        first.get("/slow", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            res.set_content("late", "text/plain");
        });
        // Answers after 1.5 s, then sends half a body and stops for 3 s.
        first.get("/late-then-stall", [](const httplib::Request& req, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            const bool stall = req.has_param("stall");
            res.set_chunked_content_provider("text/plain", [stall](std::size_t offset, httplib::DataSink& sink) {
                if (offset == 0) {
                    sink.write("half", 4);
                    return true;
                }
                if (stall) std::this_thread::sleep_for(std::chrono::milliseconds(3000));
                sink.write("rest", 4);
                sink.done();
                return true;
            });
        });
        // A redirection whose own body trickles on for seconds.
        first.get("/away-trickling", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(second.url("/landing"));
            res.set_chunked_content_provider("text/plain", [](std::size_t offset, httplib::DataSink& sink) {
                if (offset >= 50) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                sink.write(".", 1);
                return true;
            });
        });
        first.get("/gzip", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(5000, 'q'), "text/plain"); // compressed by the mock when asked
        });
        second.get("/landing", [](const httplib::Request&, httplib::Response& res) { res.set_content("there", "text/plain"); });
        first.start();
        second.start();
    }
    // Both mocks count as the configured service, so that only the policy
    // rule a test is about refuses anything.
    HttpClient client(HttpClientOptions options = {}) {
        if (options.serviceAddresses.empty()) options.serviceAddresses = {first.url(), second.url()};
        return HttpClient::build(std::move(options)).value();
    }

    MockServer first, second;
};

TEST_F(HttpClientTest, FollowsAtMostTenRedirections) {
    auto reply = client().send({"GET", first.url("/hop/0"), {}, ""});
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.failure, HttpFailure::transport);
    EXPECT_NE(reply.error.find("error following redirect"), std::string::npos) << reply.error;
    EXPECT_EQ(first.count(), 11u); // the first request and ten redirections
}

TEST_F(HttpClientTest, AKeyStaysWithItsOriginAndA303BecomesAGet) {
    auto reply = client().send({"GET", first.url("/away"), {{"Authorization", "Bearer s3cret"}, {"X-Other", "1"}}, ""});
    ASSERT_TRUE(reply.success()) << reply.error;
    EXPECT_EQ(reply.body, "there");
    EXPECT_EQ(reply.url, second.url("/landing"));
    EXPECT_EQ(second.seen().at(0).header("Authorization"), "");
    EXPECT_EQ(second.seen().at(0).header("X-Other"), "1");

    auto posted = client().send({"POST", first.url("/post-303"), {{"Content-Type", "text/plain"}}, "body"});
    ASSERT_TRUE(posted.success()) << posted.error;
    EXPECT_EQ(posted.body, "here");
    EXPECT_EQ(first.seen().back().method, "GET");
}

TEST_F(HttpClientTest, TheHopCheckRunsBeforeEveryRequest) {
    HttpClientOptions options;
    options.hopCheck = [this](const services::WebAddress& a) -> std::optional<std::string> {
        if (a.port == std::to_string(second.port())) return "refused";
        return std::nullopt;
    };
    auto reply = client(options).send({"GET", first.url("/away"), {}, ""});
    EXPECT_EQ(reply.failure, HttpFailure::refused_hop);
    EXPECT_EQ(reply.error, "refused");
    EXPECT_EQ(second.count(), 0u);
}

TEST_F(HttpClientTest, TimeLimitAndBodyCap) {
    HttpClientOptions slow;
    slow.replyTimeout = std::chrono::seconds(1);
    auto start = std::chrono::steady_clock::now();
    auto late = client(slow).send({"GET", first.url("/slow"), {}, ""});
    EXPECT_EQ(late.failure, HttpFailure::transport);
    EXPECT_NE(late.error.find("timed out"), std::string::npos) << late.error;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2400));

    HttpClientOptions small;
    small.maxBodyBytes = 4999;
    auto capped = client(small).send({"GET", first.url("/gzip"), {}, ""});
    EXPECT_EQ(capped.failure, HttpFailure::body_too_large); // counted after decoding
    small.maxBodyBytes = 5000;
    auto whole = client(small).send({"GET", first.url("/gzip"), {}, ""});
    ASSERT_TRUE(whole.success()) << whole.error;
    EXPECT_EQ(whole.body.size(), 5000u);
}

// Injected short limits stand for a service's long ones (120 s to the reply,
// a 60 s stall limit): a reply that starts after more than the stall limit
// but within the reply limit succeeds; a body that then stops moving fails.
TEST_F(HttpClientTest, TheStallLimitCountsOnlyOnceTheReplyHasBegun) {
    HttpClientOptions options;
    options.replyTimeout = std::chrono::milliseconds(4000);
    options.bodyTimeout = std::chrono::milliseconds(8000);
    options.stallTimeout = std::chrono::milliseconds(700);
    options.acceptCompressed = false;
    auto late = client(options).send({"GET", first.url("/late-then-stall"), {}, ""});
    ASSERT_TRUE(late.success()) << late.error;
    EXPECT_EQ(late.body, "halfrest");

    const auto start = std::chrono::steady_clock::now();
    auto stalled = client(options).send({"GET", first.url("/late-then-stall?stall=1"), {}, ""});
    EXPECT_EQ(stalled.failure, HttpFailure::body_read);
    EXPECT_NE(stalled.error.find("timed out"), std::string::npos) << stalled.error;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000));
}

// A redirection's body is never read: one that trickles on holds no client,
// not even a download that has no body time limit of its own.
TEST_F(HttpClientTest, ARedirectionsOwnBodyIsNotWaitedFor) {
    HttpClientOptions download;
    download.bodyTimeout = std::chrono::seconds(0);
    const auto start = std::chrono::steady_clock::now();
    auto reply = client(download).send({"GET", first.url("/away-trickling"), {}, ""});
    ASSERT_TRUE(reply.success()) << reply.error;
    EXPECT_EQ(reply.body, "there");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

} // namespace
