// The test host's --loopback-services switch: which origins the service
// addresses open to the web clients, and that the guard stays shut without it.
#include <gtest/gtest.h>

#include "services/online_audio.hpp"
#include "services/web_address.hpp"
#include "testhost/loopback_services.hpp"

namespace {

using vr::services::ServiceEndpoints;

TEST(LoopbackServices, OnlyLoopbackServiceAddressesNameOrigins) {
    // A case holds a description, a service table and the origins expected, in order.
    struct Case {
        const char* what;
        ServiceEndpoints table;
        std::vector<std::string> origins;
    };
    const std::vector<Case> cases = {
        {"the public defaults name none", vr::services::default_service_endpoints(), {}},
        {"every service on loopback, each origin once",
         {"http://127.0.0.1:4100/openverse",
          {"http://127.0.0.1:4200/api/interpreter", "http://127.0.0.1:4200/second", "http://[::1]:4300/x"},
          "http://localhost:4400",
          "http://127.0.0.1:4100/sparql"},
         {"127.0.0.1:4100", "127.0.0.1:4200", "[::1]:4300", "localhost:4400"}},
        {"private and public hosts name none; the scheme's port is filled in",
         {"https://api.example.org", {"http://10.0.0.5:80/api", "http://192.168.1.2/api"}, "https://127.0.0.1", "http://172.16.0.1"},
         {"127.0.0.1:443"}},
    };
    for (const auto& c : cases) EXPECT_EQ(vr::loopback_service_origins(c.table), c.origins) << c.what;
}

TEST(LoopbackServices, TheGuardRefusesLoopbackUnlessItsOriginIsAllowed) {
    auto mock = vr::services::parse_web_address("http://127.0.0.1:4100/files/a.mp3").value();
    auto other = vr::services::parse_web_address("http://127.0.0.1:4999/files/a.mp3").value();
    // With no allowed origins, a loopback address is refused.
    vr::services::allow_local_origins_for_tests({});
    EXPECT_EQ(vr::services::validate_online_audio_url(mock), "Online audio URL points to a local network address");

    vr::services::allow_local_origins_for_tests(vr::loopback_service_origins({"http://127.0.0.1:4100", {}, "", ""}));
    EXPECT_EQ(vr::services::validate_online_audio_url(mock), std::nullopt);
    EXPECT_EQ(vr::services::validate_online_audio_url(other), "Online audio URL points to a local network address");
    // The list is reset to empty so later tests start with the guard shut.
    vr::services::allow_local_origins_for_tests({});
}

} // namespace
