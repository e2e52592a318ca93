// Each call's time limit is one deadline for the whole request: redirections
// share it, and a body that keeps the reply slow cannot stretch it. The
// limits are scaled down so that a case of a minute takes a fraction of a
// second; their ratios stay as the clients set them.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "mock_server.hpp"
#include "services/commands.hpp"
#include "services/http_client.hpp"
#include "services/label_pack_download.hpp"

using namespace vr;
using namespace vr::test;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class TimeLimits : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // Every hop waits, then sends the request one hop on; the last hop
        // answers. Taken whole, the chain outlasts every limit below, and no
        // hop alone comes near one.
        auto hop = [this](const httplib::Request& req, httplib::Response& res) {
            std::this_thread::sleep_for(kHopDelay);
            const int n = std::stoi(req.matches[1].str());
            if (n < kHops) res.set_redirect("/hop/" + std::to_string(n + 1) + req.matches[2].str(), 307);
            else res.set_content("{}", "application/json");
        };
        service.get(R"(/hop/(\d+)(.*))", hop);
        service.post(R"(/hop/(\d+)(.*))", hop);
        service.post("/late/chat/completions", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(milliseconds(300));
            auto sent = std::make_shared<int>(0);
            res.set_chunked_content_provider("application/json", [sent](size_t, httplib::DataSink& sink) {
                if (++*sent > 6) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(milliseconds(60));
                return sink.write(" ", 1);
            });
        });
        service.start();
    }

    static constexpr milliseconds kHopDelay{120};
    static constexpr int kHops = 12;
    MockServer service;
};

TEST_F(TimeLimits, EveryCallsLimitHoldsAcrossItsRedirections) {
    // 1/120: the 45-second search has 375 ms, the 120-second speech 1 s.
    services::scale_time_limits_for_tests(1.0 / 120);
    AiVideoPlanRequest plan;
    plan.providerUrl = service.url("/hop/0");
    plan.apiKey = "k";
    plan.model = "m";
    AiAgentTurnRequest turn;
    turn.providerUrl = service.url("/hop/0");
    turn.apiKey = "k";
    turn.model = "m";
    turn.messages = {Json{{"role", "user"}, {"content", "hi"}}};
    SynthesizeSpeechRequest speech;
    speech.provider = "minimax-speech";
    speech.endpoint = service.url("/hop/0/t2a");
    speech.apiKey = "k";
    speech.text = "hello";

    struct Case {
        std::string name;
        std::function<std::string()> call; // the failure text
        std::string begins;
        milliseconds limit;
    };
    auto failure = [](const auto& outcome) { return outcome ? std::string("answered") : outcome.error(); };
    const Case cases[] = {
        {"video plan", [&] { return failure(services::generate_ai_video_plan(plan)); }, "error sending request", milliseconds(500)},
        {"agent turn", [&] { return failure(services::run_ai_agent_turn(turn)); }, "error sending request", milliseconds(750)},
        {"speech", [&] { return failure(services::synthesize_speech(speech)); }, "MiniMax request failed: error sending request",
         milliseconds(1000)},
        {"audio search",
         [&] {
             auto endpoints = services::default_service_endpoints();
             endpoints.openverseApi = service.url("/hop/0");
             use_endpoints(endpoints);
             return failure(services::search_online_audio({"rain", "sound-effect", 1, 24, "", ""}));
         },
         "Openverse search failed: error sending request", milliseconds(375)},
        {"overpass",
         [&] {
             auto endpoints = services::default_service_endpoints();
             endpoints.overpassServers = {service.url("/hop/0/api/interpreter")};
             use_endpoints(endpoints);
             return failure(services::fetch_osm_overpass({"[out:json];node(1);out;"}));
         },
         service.url("/hop/0/api/interpreter") + ": error sending request", milliseconds(500)},
    };
    for (const auto& c : cases) {
        const auto start = Clock::now();
        const std::string text = c.call();
        const auto took = Clock::now() - start;
        EXPECT_TRUE(text.starts_with(c.begins)) << c.name << ": " << text;
        EXPECT_TRUE(text.ends_with(": operation timed out")) << c.name << ": " << text;
        EXPECT_GE(took, c.limit - milliseconds(20)) << c.name;
        EXPECT_LT(took, c.limit + milliseconds(800)) << c.name;
    }
}

// A reply that comes late and a body that follows slowly, each within the
// limit alone, do not add up past it.
TEST_F(TimeLimits, ALateReplyAndASlowBodyShareOneLimit) {
    services::scale_time_limits_for_tests(1.0 / 120); // 60 s: 500 ms; the reply takes 300, its body 360
    AiVideoPlanRequest plan;
    plan.providerUrl = service.url("/late");
    plan.apiKey = "k";
    plan.model = "m";
    const auto start = Clock::now();
    auto result = services::generate_ai_video_plan(plan);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("AI response body read failed: request or response body error for url (")) << result.error();
    EXPECT_TRUE(result.error().ends_with(": operation timed out")) << result.error();
    EXPECT_LT(Clock::now() - start, milliseconds(900));
}

// A gazetteer mirror that trickles its archive is given up once the body
// falls below the lowest rate over the (scaled) minute; an install waiting
// for the same preset's folder answers too.
TEST_F(TimeLimits, AnArchiveTricklingBelowTheLowestRateIsGivenUp) {
    MockServer dumps;
    dumps.get("/export/dump/cities15000.zip", [](const httplib::Request&, httplib::Response& res) {
        const auto began = Clock::now();
        res.set_content_provider(1 << 20, "application/zip", [began](size_t, size_t, httplib::DataSink& sink) {
            if (Clock::now() - began > std::chrono::seconds(5)) return false;
            std::this_thread::sleep_for(milliseconds(100));
            return sink.write("P", 1);
        });
    });
    dumps.start();
    auto table = services::default_service_endpoints();
    table.geonamesDumps = dumps.url();
    use_endpoints(table);
    services::scale_time_limits_for_tests(1.0 / 60); // the rate's window: 1 s

    const auto start = Clock::now();
    std::optional<Outcome<TextAssetFile>> first, second;
    std::thread waiting([&] { second = services::download_label_pack_preset("geonames-cities15000"); });
    first = services::download_label_pack_preset("geonames-cities15000");
    waiting.join();
    const std::string expected = "Download failed: request or response body error for url (" +
                                 dumps.url("/export/dump/cities15000.zip") + "): the transfer fell below " +
                                 std::to_string(services::kLabelPackMinimumRate) + " bytes per second";
    ASSERT_FALSE(*first);
    ASSERT_FALSE(*second);
    EXPECT_EQ(first->error(), expected);
    EXPECT_EQ(second->error(), expected);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
}

} // namespace
