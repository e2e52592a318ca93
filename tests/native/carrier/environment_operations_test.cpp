// The service-address overrides the page reads from VISTAROAM_ENDPOINTS: only
// named http(s) addresses (or lists of them) pass, anything else is dropped
// with a warning.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

#include "app/environment_operations.hpp"
#include "carrier/channel.hpp"
#include "testhost/echo_dispatch.hpp"

namespace {

// Each case feeds the variable's text to endpoint_overrides (nullptr stands for an unset variable)
// and checks two things: the compact dump of the object it returns, and whether it wrote a
// warning. The dump keeps key order, so the expected strings must match byte for byte.
TEST(EndpointOverrides, KeepOnlyNamedHttpAddresses) {
    struct Case {
        const char* variable;
        const char* expected;
        bool warns;
    };
    // Unset or empty input gives an empty object with no warning. Input that is not JSON, or is an
    // array, gives an empty object with a warning. Entries are judged one by one: a bad one is
    // dropped while a good sibling such as "ok" stays. A list is kept only when every member
    // passes, so one bad member or an empty list drops the whole entry.
    const Case cases[] = {
        {nullptr, "{}", false},
        {"", "{}", false},
        {R"({"arcgisOnline":"http://127.0.0.1:9/arcgis","maptiler":"https://tiles.example"})",
         R"({"arcgisOnline":"http://127.0.0.1:9/arcgis","maptiler":"https://tiles.example"})", false},
        {R"({"gaodeTiles":"http://127.0.0.1:9/gaode{s}"})", R"({"gaodeTiles":"http://127.0.0.1:9/gaode{s}"})", false},
        {"not json", "{}", true},
        {R"(["http://127.0.0.1"])", "{}", true},
        {R"x({"osm":"javascript:alert(1)","ok":"http://127.0.0.1:1"})x", R"({"ok":"http://127.0.0.1:1"})", true},
        {R"({"osm":"file:///etc/passwd"})", "{}", true},
        {R"({"osm":42})", "{}", true},
        {R"({"bad name":"http://127.0.0.1:1"})", "{}", true},
        // The back end's Overpass servers are a list of addresses, in order.
        {R"({"overpassServers":["http://127.0.0.1:5/a","https://o.example/b"]})",
         R"({"overpassServers":["http://127.0.0.1:5/a","https://o.example/b"]})", false},
        {R"({"overpassServers":["http://127.0.0.1:5/a","file:///x"],"ok":"http://127.0.0.1:1"})", R"({"ok":"http://127.0.0.1:1"})", true},
        {R"({"overpassServers":[]})", "{}", true},
        {R"({"osm":"http://127.0.0.1:1/a b"})", "{}", true},
    };
    for (const auto& c : cases) {
        // A fresh string each round, because the test reads any non-empty warning as "warned".
        std::string warning;
        const nlohmann::json result = vr::endpoint_overrides(c.variable, warning);
        EXPECT_EQ(result.dump(), c.expected) << (c.variable ? c.variable : "(unset)");
        EXPECT_EQ(!warning.empty(), c.warns) << (c.variable ? c.variable : "(unset)") << ": " << warning;
    }
}

TEST(EndpointOverrides, CloudServiceAddressTravelsWhenWellFormed) {
    // Only an http or https address with no space in it is added, under the key cloudService.
    // Unset, empty, ftp and spaced values leave the object as it was.
    const std::pair<const char*, const char*> cases[] = {
        {nullptr, "{}"},
        {"", "{}"},
        {"https://cloud.example/base", R"({"cloudService":"https://cloud.example/base"})"},
        {"http://127.0.0.1:9", R"({"cloudService":"http://127.0.0.1:9"})"},
        {"ftp://cloud.example", "{}"},
        {"https://cloud.example/a b", "{}"},
    };
    for (const auto& [variable, expected] : cases) {
        // The object starts empty, so its dump shows exactly what add_cloud_service_address added.
        nlohmann::json endpoints = nlohmann::json::object();
        vr::add_cloud_service_address(endpoints, variable);
        EXPECT_EQ(endpoints.dump(), expected) << (variable ? variable : "(unset)");
    }
}

TEST(EndpointOverrides, AnsweredOnTheChannelBeforeTheDispatcher) {
    // The overwrite flag 1 replaces any value the test run's own environment had.
    setenv("VISTAROAM_ENDPOINTS", R"({"openStreetMap":"http://127.0.0.1:7/osm"})", 1);
    vr::Reply out;
    std::atomic<int> answers{0};
    // The payload sent is "{}", yet the expected body is the override object, so the body must
    // come from the environment variable and not from an echo of the payload.
    vr::deliver_call(&vr::echo_dispatch, {"environment.endpoints", "application/json", "{}", {}}, [&](vr::Reply r) {
        out = std::move(r);
        ++answers;
    });
    // This polls at most 500 times at 10 ms, about 5 s, and stops early once the callback has
    // counted an answer. The counter is atomic because the reply may arrive on another thread.
    for (int i = 0; i < 500 && answers == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The variable is unset before the assertions, so a failing one does not leave it set for
    // later tests.
    unsetenv("VISTAROAM_ENDPOINTS");
    // Exactly one answer: a second answer from the dispatcher would make this 2.
    ASSERT_EQ(answers, 1);
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.body, R"({"openStreetMap":"http://127.0.0.1:7/osm"})");
}

} // namespace
