// The audio library search against a loopback Openverse mock: the request it
// sends, the page it returns, the token cache, the 401 retry and the texts.
#include <gtest/gtest.h>

#include "mock_server.hpp"
#include "services/commands.hpp"

using namespace vr;
using namespace vr::test;

namespace {

class OpenverseSearch : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        api.post("/v1/auth_tokens/token/", [this](const httplib::Request& req, httplib::Response& res) {
            ++tokens;
            if (tokenStatus != 200) {
                res.status = tokenStatus;
                res.set_content("{}", "application/json");
                return;
            }
            res.set_content(R"({"access_token":"tok-)" + std::to_string(tokens) + R"(","expires_in":)" +
                                std::to_string(expiresIn) + "}",
                            "application/json");
        });
        api.get("/v1/audio/", [this](const httplib::Request& req, httplib::Response& res) {
            if (!statuses.empty()) {
                res.status = statuses.front();
                statuses.erase(statuses.begin());
                res.set_content(errorBody, errorType);
                return;
            }
            res.set_content(searchReply, "application/json");
        });
        api.start();
        auto table = services::default_service_endpoints();
        table.openverseApi = api.url();
        use_endpoints(table);
    }

    OnlineAudioSearchRequest request(std::string query = "rain", std::string category = "sound-effect") {
        return OnlineAudioSearchRequest{query, category, 2, 24, "", ""};
    }

    MockServer api;
    int tokens = 0;
    int expiresIn = 3600;
    int tokenStatus = 200;
    std::vector<int> statuses;
    std::string errorBody;
    std::string errorType = "text/plain";
    std::string searchReply = R"({"result_count":51,"page_count":3,"page":2,"results":[]})";
};

TEST_F(OpenverseSearch, SendsTheQueryWithClampedPagingAndTheUserAgent) {
    struct Case {
        std::string query, category;
        std::uint32_t page, pageSize;
        std::string target;
    };
    const Case cases[] = {
        {"ocean waves & rain", "sound-effect", 0, 0,
         "/v1/audio/?q=ocean+waves+%26+rain&category=sound_effect&license=cc0%2Cpdm%2Cby&page=1&page_size=1"},
        {"   ", "sound-effect", 250, 41,
         "/v1/audio/?q=nature+ambience&category=sound_effect&license=cc0%2Cpdm%2Cby&page=100&page_size=40"},
        {" 雨 ", "background-music", 3, 24,
         "/v1/audio/?q=%E9%9B%A8&category=music&license=cc0%2Cpdm%2Cby&page=3&page_size=24"},
        {"", "background-music", 1, 24,
         "/v1/audio/?q=cinematic+documentary&category=music&license=cc0%2Cpdm%2Cby&page=1&page_size=24"},
    };
    for (const auto& c : cases) {
        auto page = services::search_online_audio({c.query, c.category, c.page, c.pageSize, "", ""});
        ASSERT_TRUE(page.ok()) << page.error();
        auto last = api.seen().back();
        EXPECT_EQ(last.target, c.target);
        EXPECT_EQ(last.header("User-Agent"), "Vistaroam/0.1");
        EXPECT_EQ(last.header("Accept"), "application/json");
        EXPECT_EQ(last.header("Cache-Control"), "no-cache");
        EXPECT_EQ(last.header("Authorization"), "");
    }
    EXPECT_EQ(tokens, 0);
}

TEST_F(OpenverseSearch, ACategoryOutsideTheTwoFailsBeforeAnyRequest) {
    auto page = services::search_online_audio(request("rain", "Sound-Effect"));
    ASSERT_FALSE(page.ok());
    EXPECT_EQ(page.error(), "Online audio category must be background-music or sound-effect");
    EXPECT_EQ(api.count(), 0u);
}

TEST_F(OpenverseSearch, BuildsItemsAndSkipsUnusableResults) {
    searchReply = R"({"result_count":-4,"page_count":2.5,"results":[
      {"id":"a","title":"  ","url":"  ","alt_files":[{"url":""},{"url":"https://cdn.example/a.ogg"}],
       "duration":12345,"license":"","creator":" Ann ","foreign_landing_url":"https://l","license_url":" ","attribution":"by Ann"},
      {"id":42,"url":"https://cdn.example/x.mp3"},
      {"id":"b","title":"Wind","alt_files":[{"url":" "}]},
      {"id":"","title":"Drops","url":"https://cdn.example/c.mp3","duration":null,"license":7},
      "not an object"]})";
    auto page = services::search_online_audio(OnlineAudioSearchRequest{"rain", "sound-effect", 0, 24, "", ""});
    ASSERT_TRUE(page.ok()) << page.error();
    EXPECT_EQ(page.value().resultCount, 0u);
    EXPECT_EQ(page.value().pageCount, 0u);
    EXPECT_EQ(page.value().page, 0u); // no "page" in the reply: the request's, unclamped
    ASSERT_EQ(page.value().items.size(), 2u);
    const auto& a = page.value().items[0];
    EXPECT_EQ(a.id, "a");
    EXPECT_EQ(a.title, "Untitled audio");
    EXPECT_EQ(a.audioUrl, "https://cdn.example/a.ogg");
    ASSERT_TRUE(a.duration.has_value());
    EXPECT_DOUBLE_EQ(*a.duration, 12.345);
    EXPECT_EQ(a.license, "");
    EXPECT_EQ(a.creator, std::optional<std::string>(" Ann "));
    EXPECT_EQ(a.licenseUrl, std::nullopt);
    EXPECT_EQ(a.attribution, std::optional<std::string>("by Ann"));
    EXPECT_EQ(a.category, "sound-effect");
    const auto& c = page.value().items[1];
    EXPECT_EQ(c.id, "");
    EXPECT_EQ(c.duration, std::nullopt);
    EXPECT_EQ(c.license, "unknown");
}

TEST_F(OpenverseSearch, ReusesTheCachedTokenForTheSameClientIdOnly) {
    auto first = services::search_online_audio({"a", "sound-effect", 1, 24, " id-1 ", "secret"});
    ASSERT_TRUE(first.ok()) << first.error();
    auto second = services::search_online_audio({"a", "sound-effect", 1, 24, "id-1", "another secret"});
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_EQ(tokens, 1);
    auto seen = api.seen();
    EXPECT_EQ(seen[0].body, "grant_type=client_credentials&client_id=id-1&client_secret=secret");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(seen.back().header("Authorization"), "Bearer tok-1");

    auto other = services::search_online_audio({"a", "sound-effect", 1, 24, "id-2", "s2"});
    ASSERT_TRUE(other.ok());
    EXPECT_EQ(tokens, 2);
    auto back = services::search_online_audio({"a", "sound-effect", 1, 24, "id-1", "secret"});
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(tokens, 3); // only one id is remembered
    EXPECT_EQ(api.seen().back().header("Authorization"), "Bearer tok-3");
}

TEST_F(OpenverseSearch, ATokenWithLittleLifeIsNotReused) {
    expiresIn = 0; // kept for 30 s, so the next lookup already misses
    ASSERT_TRUE(services::search_online_audio({"a", "sound-effect", 1, 24, "id", "s"}).ok());
    ASSERT_TRUE(services::search_online_audio({"a", "sound-effect", 1, 24, "id", "s"}).ok());
    EXPECT_EQ(tokens, 2);
}

TEST_F(OpenverseSearch, CredentialTexts) {
    auto one = services::search_online_audio({"a", "sound-effect", 1, 24, "id", "  "});
    EXPECT_EQ(one.error(), "请同时配置 Openverse Client ID 和 Client Secret");
    EXPECT_EQ(api.count(), 0u);

    tokenStatus = 401;
    auto rejected = services::search_online_audio({"a", "sound-effect", 1, 24, "id", "bad"});
    EXPECT_EQ(rejected.error(), "Openverse 凭据无效，请检查 Client ID 和 Client Secret");
}

TEST_F(OpenverseSearch, RetriesOnce350MillisecondsAfterA401) {
    statuses = {401};
    auto page = services::search_online_audio(request());
    ASSERT_TRUE(page.ok()) << page.error();
    auto seen = api.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_GE(seen[1].at - seen[0].at, std::chrono::milliseconds(340));
    EXPECT_EQ(page.value().resultCount, 51u);
    EXPECT_EQ(page.value().page, 2u);
}

TEST_F(OpenverseSearch, StatusTexts) {
    struct Case {
        std::vector<int> statuses;
        std::string body;
        bool withToken;
        std::string expected;
    };
    const std::string longBody = "{\"detail\":\"" + std::string(1000, 'x') + "\"}";
    const Case cases[] = {
        {{401, 401}, "", true, "Openverse 凭据已失效，请检查设置中的 Client ID 和 Client Secret"},
        {{401, 401}, "  nope  ", false, "Openverse search returned 401 Unauthorized: nope"},
        {{429}, "<html>", true, "Openverse 已达到当前应用的调用额度，请稍后重试"},
        {{429}, "", false, "Openverse 匿名调用额度已用尽，请在设置的“在线素材服务”中配置 Client ID 和 Client Secret，或等待额度恢复"},
        {{500}, "<!DOCTYPE html><p>down</p>", false, "Openverse search returned 500 Internal Server Error"},
        {{500}, longBody, false, "Openverse search returned 500 Internal Server Error: " + longBody.substr(0, 240)},
        {{599}, "", false, "Openverse search returned 599 <unknown status code>"},
    };
    for (const auto& c : cases) {
        services::clear_openverse_token_cache_for_tests();
        statuses = c.statuses;
        errorBody = c.body;
        auto page = services::search_online_audio(
            {"a", "sound-effect", 1, 24, c.withToken ? "id" : "", c.withToken ? "secret" : ""});
        ASSERT_FALSE(page.ok());
        EXPECT_EQ(page.error(), c.expected);
    }
}

TEST_F(OpenverseSearch, ReplyThatIsNoJsonAndAnUnreachableService) {
    searchReply = "not json";
    auto page = services::search_online_audio(request());
    ASSERT_FALSE(page.ok());
    EXPECT_TRUE(page.error().starts_with("Invalid Openverse response: ")) << page.error();

    auto table = services::default_service_endpoints();
    table.openverseApi = "http://127.0.0.1:" + std::to_string(closed_port());
    use_endpoints(table);
    auto down = services::search_online_audio(request());
    EXPECT_TRUE(down.error().starts_with("Openverse search failed: error sending request for url (")) << down.error();
    auto token = services::search_online_audio({"a", "sound-effect", 1, 24, "id", "top-secret-value"});
    EXPECT_TRUE(token.error().starts_with("Openverse authentication failed: ")) << token.error();
    EXPECT_EQ(token.error().find("top-secret-value"), std::string::npos);
}

} // namespace
