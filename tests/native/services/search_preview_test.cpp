// The audio search hands each hit's file address to the page as its preview:
// only addresses the download's guard accepts get there; a hit whose address
// it refuses is listed without a preview, its links untouched.
#include <gtest/gtest.h>

#include "mock_server.hpp"
#include "services/commands.hpp"

using namespace vr;
using namespace vr::test;

namespace {

class SearchPreviews : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        api.get("/v1/audio/", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(reply, "application/json");
        });
        api.start();
        auto table = services::default_service_endpoints();
        table.openverseApi = api.url();
        use_endpoints(table);
    }

    MockServer api;
    std::string reply;
};

TEST_F(SearchPreviews, AddressesTheGuardRefusesReachThePageEmpty) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://cdn.example.org/a.mp3", "https://cdn.example.org/a.mp3"},
        {"http://8.8.8.8/b.ogg", "http://8.8.8.8/b.ogg"},
        {"http://169.254.169.254/latest/meta-data/", ""},
        {"http://127.0.0.1:8080/x.mp3", ""},
        {"http://[::1]:631/printers", ""},
        {"http://10.0.0.1/x.mp3", ""},
        {"http://2130706433/x.mp3", ""}, // 127.0.0.1 as one number
        {"http://LocalHost/x.mp3", ""},
        {"http://a.localhost./x.mp3", ""},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"/relative/x.mp3", ""},
        // Read alike by the client, but the web view finds a local host in them.
        {"http://127.0.0.1:8080\\@cdn.example.org/a.mp3", ""},
        {"http://10.0.0.1\\x@cdn.example.org/a.mp3", ""},
        {"http://\uFF11\uFF12\uFF17.\uFF10.\uFF10.\uFF11/a.mp3", ""},
        {"http://%31%32%37.0.0.1/a.mp3", ""},
        {"http://user@cdn.example.org/a.mp3", ""},
        {"http://cdn.example.org\t.10.0.0.1/a.mp3", ""},
    };
    Json results = Json::array();
    for (std::size_t k = 0; k < cases.size(); ++k)
        results.push_back({{"id", "hit-" + std::to_string(k)}, {"url", cases[k].first},
                           {"foreign_landing_url", "https://openverse.example/" + std::to_string(k)},
                           {"license_url", "https://creativecommons.example/by"}});
    reply = Json{{"results", results}}.dump();
    auto page = services::search_online_audio({"rain", "sound-effect", 1, 24, "", ""});
    ASSERT_TRUE(page.ok()) << page.error();
    ASSERT_EQ(page.value().items.size(), cases.size()); // every hit listed
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const auto& item = page.value().items[k];
        EXPECT_EQ(item.audioUrl, cases[k].second) << cases[k].first;
        EXPECT_EQ(item.landingUrl, "https://openverse.example/" + std::to_string(k));
        EXPECT_EQ(item.licenseUrl, "https://creativecommons.example/by");
    }
}

// A reply that lists more hits than the page asked for gives only the page.
TEST_F(SearchPreviews, APageHoldsNoMoreHitsThanWereAskedFor) {
    Json results = Json::array();
    for (int k = 0; k < 50; ++k) results.push_back({{"id", "hit-" + std::to_string(k)}, {"url", "https://cdn.example.org/a.mp3"}});
    reply = Json{{"results", results}}.dump();
    auto page = services::search_online_audio({"rain", "sound-effect", 1, 5, "", ""});
    ASSERT_TRUE(page.ok()) << page.error();
    ASSERT_EQ(page.value().items.size(), 5u);
    EXPECT_EQ(page.value().items[4].id, "hit-4");
}

// The test switch that opens a mock's origin to the download opens it to the
// preview alike, and no other loopback origin.
TEST_F(SearchPreviews, AMockOriginAllowedForTestsStaysPlayable) {
    allow({&api});
    reply = Json{{"results", Json::array({{{"id", "a"}, {"url", api.url("/files/a.wav")}},
                                          {{"id", "b"}, {"url", "http://127.0.0.1:1/files/b.wav"}}})}}
                .dump();
    auto page = services::search_online_audio({"rain", "sound-effect", 1, 24, "", ""});
    ASSERT_TRUE(page.ok()) << page.error();
    ASSERT_EQ(page.value().items.size(), 2u);
    EXPECT_EQ(page.value().items[0].audioUrl, api.url("/files/a.wav"));
    EXPECT_EQ(page.value().items[1].audioUrl, "");
}

} // namespace
