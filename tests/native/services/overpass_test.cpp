// Overpass failover across five servers (here five paths of loopback mocks and
// closed ports), in order, with the notes of the servers that gave nothing.
#include <gtest/gtest.h>

#include <map>

#include "mock_server.hpp"
#include "services/commands.hpp"

using namespace vr;
using namespace vr::test;

namespace {

struct Answer {
    int status = 200;
    std::string body;
    std::string type = "application/json";
};

class OverpassFailover : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        mock.post(R"(/s(\d)/api/interpreter)", [this](const httplib::Request& req, httplib::Response& res) {
            const Answer& a = answers.at(std::stoi(req.matches[1].str()));
            res.status = a.status;
            res.set_content(a.body, a.type);
        });
        mock.start();
    }

    // Server n (1..5) answers with `answers[n]`; without an answer its port is closed.
    void serve(std::map<int, Answer> table) {
        answers = std::move(table);
        auto endpoints = services::default_service_endpoints();
        endpoints.overpassServers.clear();
        for (int n = 1; n <= 5; ++n)
            endpoints.overpassServers.push_back(answers.count(n) ? mock.url("/s" + std::to_string(n) + "/api/interpreter")
                                                                  : "http://127.0.0.1:" + std::to_string(closed) + "/api/interpreter");
        use_endpoints(endpoints);
    }
    std::vector<std::string> asked() {
        std::vector<std::string> paths;
        for (const auto& r : mock.seen()) paths.push_back(r.path.substr(0, 3));
        return paths;
    }

    MockServer mock;
    int closed = closed_port();
    std::map<int, Answer> answers;
    const std::string data = R"({"elements":[{"id":1,"type":"node"}],"version":0.6})";
    const std::string empty = R"({"elements":[],"version":0.6})";
};

TEST_F(OverpassFailover, ABlankQueryAsksNoServer) {
    serve({{1, {200, data}}});
    EXPECT_EQ(services::fetch_osm_overpass({"  \n "}).error(), "Missing Overpass query");
    EXPECT_EQ(mock.count(), 0u);
}

TEST_F(OverpassFailover, TheFirstReplyWithDataWinsAndLaterServersAreNotAsked) {
    serve({{2, {200, data}}, {3, {200, data}}});
    auto reply = services::fetch_osm_overpass({" [out:json];node(1);out; "});
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply.value()["elements"][0]["id"], 1);
    EXPECT_EQ(asked(), (std::vector<std::string>{"/s2"}));
    auto seen = mock.seen()[0];
    EXPECT_EQ(seen.body, "data=%5Bout%3Ajson%5D%3Bnode%281%29%3Bout%3B");
    EXPECT_EQ(seen.header("User-Agent"), "Vistaroam/0.1 desktop osm importer");
    EXPECT_EQ(seen.header("Accept"), "*/*");
    EXPECT_EQ(seen.header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(OverpassFailover, EmptyAndRefusedRepliesMoveOn) {
    serve({{1, {200, empty}}, {2, {504, "busy"}}, {3, {200, data}}});
    auto reply = services::fetch_osm_overpass({"q"});
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply.value()["elements"].size(), 1u);
    EXPECT_EQ(asked(), (std::vector<std::string>{"/s1", "/s2", "/s3"}));
}

TEST_F(OverpassFailover, TheFirstEmptyReplyIsKeptWhenNoServerHasData) {
    serve({{1, {200, R"({"elements":[],"first":true})"}}, {3, {200, R"({"second":true})"}}});
    auto reply = services::fetch_osm_overpass({"q"});
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply.value()["first"], true);
}

TEST_F(OverpassFailover, AllFiveFailedGivesTheNotesInOrder) {
    const std::string page = "<html><body>" + std::string(300, 'z') + "</body></html>";
    serve({{1, {429, page, "text/html"}}});
    auto reply = services::fetch_osm_overpass({"q"});
    ASSERT_FALSE(reply.ok());
    const std::string first = mock.url("/s1/api/interpreter") + ": 429 Too Many Requests " + page.substr(0, 180);
    ASSERT_TRUE(reply.error().starts_with(first + " | ")) << reply.error();
    std::size_t separators = 0;
    for (std::size_t at = reply.error().find(" | "); at != std::string::npos; at = reply.error().find(" | ", at + 1)) ++separators;
    EXPECT_EQ(separators, 4u);
    EXPECT_NE(reply.error().find("http://127.0.0.1:" + std::to_string(closed) + "/api/interpreter: error sending request"),
              std::string::npos);
}

TEST_F(OverpassFailover, A2xxReplyThatIsNoJsonEndsTheCall) {
    serve({{1, {200, empty}}, {2, {200, "<osm/>", "text/xml"}}, {3, {200, data}}});
    auto reply = services::fetch_osm_overpass({"q"});
    ASSERT_FALSE(reply.ok());
    EXPECT_TRUE(reply.error().starts_with("Overpass JSON decode failed: ")) << reply.error();
    EXPECT_EQ(asked(), (std::vector<std::string>{"/s1", "/s2"}));
}

} // namespace
