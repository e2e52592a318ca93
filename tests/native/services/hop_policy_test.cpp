// The hop policy every web client gets by default: where a configured service
// may send a request on, and what travels with it. Each case is a loopback
// service that redirects somewhere it may not; the refusal must come at once,
// before anything is sent there.
#include <gtest/gtest.h>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "loopback_listener.hpp"
#include "mock_server.hpp"
#include "services/commands.hpp"
#include "services/http_client.hpp"
#include "services/reply_text.hpp"

using namespace vr;
using namespace vr::test;
using services::HttpClient;
using services::HttpClientOptions;
using services::HttpFailure;
using services::HttpRequest;

namespace {

using Clock = std::chrono::steady_clock;

// This machine's own name, when it resolves to a local address: a name that
// reads as public but leads back into the machine.
std::optional<std::string> host_name_resolving_locally() {
    char name[256] = {0};
    if (::gethostname(name, sizeof name - 1) != 0 || !*name) return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return std::nullopt;
    char text[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
    ::freeaddrinfo(found);
    if (services::is_localhost_name(name) || !services::is_local_ip_literal(text)) return std::nullopt;
    return std::string(name);
}

class HopPolicy : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        for (const char* method : {"GET", "POST"}) {
            auto to = [this](const httplib::Request& req, httplib::Response& res) {
                res.set_redirect(req.get_param_value("to"), std::stoi(req.get_param_value("code")));
            };
            if (std::string(method) == "GET") service.get("/go", to);
            else service.post("/go", to);
        }
        other.get("/landing", [](const httplib::Request&, httplib::Response& res) { res.set_content("inside", "text/plain"); });
        other.post("/landing", [](const httplib::Request&, httplib::Response& res) { res.set_content("inside", "text/plain"); });
        service.start();
        other.start();
    }
    // A client whose configured service is `service` alone.
    HttpClient client() {
        HttpClientOptions options;
        options.serviceAddresses = {service.url()};
        return HttpClient::build(std::move(options)).value();
    }
    std::string redirect(const std::string& to, int code = 302) {
        return service.url("/go?code=" + std::to_string(code) + "&to=" + services::form_encode(to));
    }

    MockServer service, other;
};

TEST_F(HopPolicy, RedirectionsIntoLocalNetworksAndOtherOriginsAreRefused) {
    struct Case {
        std::string name;
        std::string to;
        std::string reason;
    };
    std::vector<Case> cases = {
        {"private literal", "http://10.20.30.40/admin", "points to a local network"},
        {"cloud metadata", "http://169.254.169.254/latest/meta-data/", "points to a local network"},
        {"unique local IPv6", "http://[fd00::1]/", "points to a local network"},
        {"NAT64 of a private address", "http://[64:ff9b::a00:1]/", "points to a local network"},
        {"local-use NAT64 of loopback", "http://[64:ff9b:1::7f00:1]/", "points to a local network"},
        {"local-use NAT64 in another layout", "http://[64:ff9b:1:808:8::]/", "points to a local network"},
        {"IPv4-compatible loopback", "http://[::127.0.0.1]/", "points to a local network"},
        {"IPv4-translated private", "http://[::ffff:0:10.0.0.1]/", "points to a local network"},
        {"this network", "http://0.1.2.3/", "points to a local network"},
        {"reserved", "http://240.0.0.1/", "points to a local network"},
        {"benchmarking", "http://198.18.0.1/", "points to a local network"},
        {"site-local IPv6", "http://[fec0::1]/", "points to a local network"},
        {"another loopback origin", other.url("/landing"), "points to a local network"},
        {"localhost by name", "http://localhost:" + std::to_string(other.port()) + "/landing", "points to a local network"},
        {"not a web scheme", "file:///etc/passwd", "only http and https"},
    };
    if (auto name = host_name_resolving_locally())
        cases.push_back({"a name that resolves locally", "http://" + *name + ":" + std::to_string(other.port()) + "/landing",
                         "resolves to a local network address"});
    for (const auto& c : cases) {
        for (const char* method : {"GET", "POST"}) {
            const auto start = Clock::now();
            auto reply = client().send({method, redirect(c.to, 307), {{"Content-Type", "text/plain"}}, "q=1"});
            EXPECT_FALSE(reply.ok()) << c.name;
            EXPECT_NE(reply.error.find("error following redirect"), std::string::npos) << c.name << ": " << reply.error;
            EXPECT_NE(reply.error.find(c.reason), std::string::npos) << c.name << ": " << reply.error;
            EXPECT_LT(Clock::now() - start, std::chrono::seconds(2)) << c.name;
        }
    }
    EXPECT_EQ(other.count(), 0u);
}

// The same judgement serves the written host and the address a socket is
// about to connect to.
TEST(LocalAddressRanges, EachRangeAndItsNeighbours) {
    const std::pair<const char*, bool> cases[] = {
        {"0.0.0.0", true},           {"0.255.255.255", true},      {"1.0.0.0", false},
        {"198.17.255.255", false},   {"198.18.0.1", true},         {"198.19.255.255", true},
        {"198.20.0.0", false},       {"239.255.255.255", true},    {"240.0.0.1", true},
        {"255.255.255.255", true},   {"[64:ff9b::a00:1]", true},   {"[64:ff9b::7f00:1]", true},
        {"[64:ff9b::c612:1]", true}, {"[64:ff9b::808:808]", false}, {"[64:ff9b:1::a00:1]", true},
        {"[64:ff9b:1::808:808]", false}, {"[64:ff9b:1:808:8::]", true}, {"[64:ff9b:2::a00:1]", false},
        {"[::127.0.0.1]", true},     {"[::8.8.8.8]", true},        {"[::ffff:0:10.0.0.1]", true},
        {"[::ffff:0:8.8.8.8]", true}, {"[::ffff:8.8.8.8]", false}, {"[::ffff:240.0.0.1]", true},
        {"[fec0::1]", true},         {"[feff::1]", true},          {"[fe7f::1]", false},
        {"[2606:4700::1111]", false}, {"8.8.8.8", false},
    };
    for (const auto& [host, local] : cases) EXPECT_EQ(services::is_local_ip_literal(host), local) << host;
}

TEST_F(HopPolicy, TheConfiguredOriginMayBeLocalAndAnExplicitReasonLiftsTheRefusal) {
    auto own = client().send({"GET", redirect(service.url("/go?code=302&to=" + services::form_encode(service.url("/nowhere")))), {}, ""});
    ASSERT_TRUE(own.ok()) << own.error;
    EXPECT_EQ(own.status, 404);

    HttpClientOptions anywhere;
    anywhere.localAddressesAllowedBecause = "a test of the opt-out";
    auto reached = HttpClient::build(anywhere).value().send({"GET", redirect(other.url("/landing")), {}, ""});
    ASSERT_TRUE(reached.success()) << reached.error;
    EXPECT_EQ(reached.body, "inside");

    HttpClientOptions unexplained;
    unexplained.localAddressesAllowedBecause = "";
    EXPECT_FALSE(HttpClient::build(unexplained));
}

TEST_F(HopPolicy, SecretsStayWithTheirOriginAndOffPlainHttp) {
    services::allow_local_origins_for_tests({other.origin()}); // only the secret rule may refuse here
    HttpRequest token{"POST", redirect(other.url("/landing"), 307), {{"Content-Type", "application/x-www-form-urlencoded"}},
                      "client_id=a&client_secret=s3cret"};
    token.bodyCarriesSecret = true;
    for (int code : {307, 308}) {
        token.url = redirect(other.url("/landing"), code);
        auto reply = client().send(token);
        EXPECT_EQ(reply.failure, HttpFailure::refused_hop) << code;
        EXPECT_NE(reply.error.find("carries a secret"), std::string::npos) << reply.error;
    }
    EXPECT_EQ(other.count(), 0u);

    // A 303 drops the body, and the key header stays behind.
    token.url = redirect(other.url("/landing"), 303);
    token.headers.push_back({"Authorization", "Bearer k"});
    auto after303 = client().send(token);
    ASSERT_TRUE(after303.success()) << after303.error;
    ASSERT_EQ(other.count(), 1u);
    EXPECT_EQ(other.seen()[0].method, "GET");
    EXPECT_EQ(other.seen()[0].body, "");
    EXPECT_EQ(other.seen()[0].header("Authorization"), "");

    // A secret never goes to a plain-http address outside this machine.
    HttpRequest plain{"POST", "http://198.51.100.7/token", {}, "client_secret=s3cret"};
    plain.bodyCarriesSecret = true;
    auto refused = client().send(plain);
    EXPECT_EQ(refused.failure, HttpFailure::refused_hop);
    EXPECT_NE(refused.error.find("must use HTTPS"), std::string::npos) << refused.error;
}

TEST_F(HopPolicy, HttpsIsNeverFollowedDownToPlainHttp) {
    TestCertificate cert(scratch.path());
    services::set_test_certificate_file(cert.certFile);
    MockServer tls(cert);
    tls.get("/go", [this](const httplib::Request&, httplib::Response& res) { res.set_redirect(other.url("/landing")); });
    tls.start();
    services::allow_local_origins_for_tests({tls.origin(), other.origin()});
    auto reply = HttpClient::build({}).value().send({"GET", tls.url("/go"), {}, ""});
    EXPECT_EQ(reply.failure, HttpFailure::refused_hop);
    EXPECT_NE(reply.error.find("from HTTPS to plain HTTP"), std::string::npos) << reply.error;
    EXPECT_EQ(other.count(), 0u);
}

// A user's proxy is often on this machine or the local network: the client
// connects to it, and it resolves the names. A host that no_proxy sends past
// it is connected to directly, and checked like any other.
TEST_F(HopPolicy, WithAProxyInTheEnvironmentDirectConnectionsAreStillChecked) {
    MockServer proxy;
    proxy.get(".*", [](const httplib::Request&, httplib::Response& res) { res.set_content("via the proxy", "text/plain"); });
    proxy.start();
    const auto name = host_name_resolving_locally();
    ScopedVariable httpProxy("http_proxy", proxy.url());
    ScopedVariable noProxy("no_proxy", "127.0.0.1" + (name ? "," + *name : std::string()));

    auto proxied = client().send({"GET", "http://example.invalid/page", {}, ""});
    ASSERT_TRUE(proxied.success()) << proxied.error;
    EXPECT_EQ(proxied.body, "via the proxy");
    ASSERT_EQ(proxy.count(), 1u);
    EXPECT_EQ(proxy.seen()[0].target, "http://example.invalid/page");

    if (!name) GTEST_SKIP() << "this machine's name does not resolve to a local address";
    auto direct = client().send({"GET", redirect("http://" + *name + ":" + std::to_string(other.port()) + "/landing"), {}, ""});
    EXPECT_EQ(direct.failure, HttpFailure::refused_hop);
    EXPECT_NE(direct.error.find("resolves to a local network address"), std::string::npos) << direct.error;
    EXPECT_EQ(other.count(), 0u);
    EXPECT_EQ(proxy.count(), 1u);
}

// A proxy written without a port is the one port libcurl connects to there,
// not the whole address: a name sent past it that resolves to that address
// is refused on any other port.
TEST_F(HopPolicy, AProxyWithoutAPortExemptsOnlyItsDefaultPort) {
    const auto name = host_name_resolving_locally();
    if (!name) GTEST_SKIP() << "this machine's name does not resolve to a local address";
    ScopedVariable httpProxy("http_proxy", "http://" + *name);
    ScopedVariable noProxy("no_proxy", "127.0.0.1," + *name);
    auto direct = client().send({"GET", redirect("http://" + *name + ":" + std::to_string(other.port()) + "/landing"), {}, ""});
    EXPECT_EQ(direct.failure, HttpFailure::refused_hop) << direct.error;
    EXPECT_NE(direct.error.find("resolves to a local network address"), std::string::npos) << direct.error;
    EXPECT_EQ(other.count(), 0u);
}

// What a proxy answers to CONNECT is not the service's reply: a tunnel that
// fails is no reply at all, and a proxy's redirection is not followed.
TEST_F(HopPolicy, AProxysAnswerToATunnelIsNotTheServicesReply) {
    const std::pair<const char*, std::string> answers[] = {
        {"tunnel opened, then closed", "HTTP/1.1 200 Connection established\r\n\r\n"},
        {"tunnel refused", "HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n"},
        {"tunnel redirected", "HTTP/1.1 302 Found\r\nLocation: https://example.invalid/elsewhere\r\nContent-Length: 0\r\n\r\n"},
    };
    for (const auto& [name, answer] : answers) {
        CannedProxy proxy(answer);
        ScopedVariable httpsProxy("https_proxy", proxy.url());
        ScopedVariable noProxy("no_proxy", "");
        auto reply = client().send({"GET", "https://example.invalid/page", {}, ""});
        EXPECT_EQ(reply.failure, HttpFailure::transport) << name << ": " << reply.error;
        EXPECT_NE(reply.error.find("error sending request"), std::string::npos) << name << ": " << reply.error;
        EXPECT_EQ(proxy.tunnels(), 1) << name;
    }
}

// The two clients the faults were found in, end to end.
TEST_F(HopPolicy, OverpassServersCannotSendTheQueryIntoTheLocalNetwork) {
    auto endpoints = services::default_service_endpoints();
    endpoints.overpassServers.clear();
    for (const std::string& to : {std::string("http://10.0.0.8/api/interpreter"), other.url("/landing"),
                                  std::string("http://169.254.169.254/api/interpreter"), std::string("http://[fd00::1]/api/interpreter"),
                                  std::string("ftp://192.0.2.9/x")})
        endpoints.overpassServers.push_back(redirect(to, 307));
    use_endpoints(endpoints);
    const auto start = Clock::now();
    auto result = services::fetch_osm_overpass({"[out:json];node(1);out;"});
    ASSERT_FALSE(result);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(other.count(), 0u);
    EXPECT_EQ(service.count(), 5u);
    EXPECT_NE(result.error().find("points to a local network"), std::string::npos) << result.error();
}

// A user's local mirror in the list is exempt for itself only: another listed
// server cannot send the query there by a redirection.
TEST_F(HopPolicy, AnOverpassServerCannotSendTheQueryToAnotherListedServersLocalOrigin) {
    service.post("/api/interpreter", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"elements":[{"id":1}]})", "application/json");
    });
    auto endpoints = services::default_service_endpoints();
    endpoints.overpassServers = {redirect(other.url("/landing"), 307), service.url("/api/interpreter"), other.url("/landing")};
    use_endpoints(endpoints);
    auto result = services::fetch_osm_overpass({"[out:json];node(1);out;"});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result.value()["elements"][0]["id"], 1);
    EXPECT_EQ(other.count(), 0u);
}

TEST_F(HopPolicy, OpenverseKeepsItsSecretAndFollowsNoLocalRedirection) {
    auto endpoints = services::default_service_endpoints();
    services::allow_local_origins_for_tests({other.origin()});
    // The token request is re-posted elsewhere: refused with the secret unsent.
    service.post("/v1/auth_tokens/token/", [this](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(other.url("/landing"), 307);
    });
    service.get("/v1/audio/", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("http://169.254.169.254/latest/meta-data/");
    });
    endpoints.openverseApi = service.url();
    use_endpoints(endpoints);
    OnlineAudioSearchRequest request{"rain", "sound-effect", 1, 24, "id", "s3cret"};
    auto withSecret = services::search_online_audio(request);
    ASSERT_FALSE(withSecret);
    EXPECT_NE(withSecret.error().find("Openverse authentication failed: error following redirect"), std::string::npos)
        << withSecret.error();
    EXPECT_NE(withSecret.error().find("carries a secret"), std::string::npos) << withSecret.error();
    EXPECT_EQ(other.count(), 0u);

    auto anonymous = services::search_online_audio({"rain", "sound-effect", 1, 24, "", ""});
    ASSERT_FALSE(anonymous);
    EXPECT_NE(anonymous.error().find("Openverse search failed: error following redirect"), std::string::npos) << anonymous.error();
    EXPECT_NE(anonymous.error().find("points to a local network"), std::string::npos) << anonymous.error();

    // A configured plain-http address outside this machine never gets the secret.
    endpoints.openverseApi = "http://198.51.100.7";
    use_endpoints(endpoints);
    auto plain = services::search_online_audio(request);
    ASSERT_FALSE(plain);
    EXPECT_NE(plain.error().find("must use HTTPS"), std::string::npos) << plain.error();
}

// What is meant for this machine never goes through a proxy, whatever the
// environment names and however the loopback host is written: a key sent to
// a local model server or mirror over plain http stays on the machine.
TEST_F(HopPolicy, ALoopbackServiceIsReachedDirectlyAndTheProxySeesNothing) {
    service.post("/v1/chat/completions", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"choices":[{"message":{"role":"assistant","content":"hi"}}]})", "application/json");
    });
    service.post("/v1/auth_tokens/token/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"access_token":"tok","expires_in":3600})", "application/json");
    });
    service.get("/v1/audio/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"results":[]})", "application/json");
    });
    MockServer second; // the same service on another loopback address
    second.post("/v1/chat/completions", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"choices":[{"message":{"role":"assistant","content":"hi"}}]})", "application/json");
    });
    second.start("127.0.0.2");
    CannedProxy proxy("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
    const std::string port = std::to_string(service.port());
    struct Case {
        std::string name;
        std::string base;
        std::optional<std::string> noProxy;
        MockServer* reached;
    };
    const Case cases[] = {
        {"127.0.0.1, no no_proxy", "http://127.0.0.1:" + port, std::nullopt, &service},
        {"localhost, no no_proxy", "http://localhost:" + port, std::nullopt, &service},
        {"IPv4-mapped loopback", "http://[::ffff:127.0.0.1]:" + port, "127.0.0.1,localhost,::1", nullptr},
        {"another loopback address", second.url(), "127.0.0.1,localhost,::1", &second},
    };
    for (const auto& c : cases) {
        ScopedVariable httpProxy("http_proxy", proxy.url());
        ScopedVariable httpsProxy("https_proxy", proxy.url());
        ScopedVariable allProxy("all_proxy", proxy.url());
        ScopedVariable noProxy("no_proxy", c.noProxy);
        ScopedVariable upperNoProxy("NO_PROXY", std::nullopt);
        const std::size_t before = c.reached ? c.reached->count() : 0;

        AiAgentTurnRequest turn;
        turn.providerUrl = c.base + "/v1";
        turn.apiKey = "sk-secret";
        turn.model = "m";
        turn.messages = {Json{{"role", "user"}, {"content", "hi"}}};
        auto answered = services::run_ai_agent_turn(turn);
        if (c.reached) {
            EXPECT_TRUE(answered) << c.name << ": " << answered.error();
            ASSERT_EQ(c.reached->count(), before + 1) << c.name;
            EXPECT_EQ(c.reached->seen().back().header("Authorization"), "Bearer sk-secret") << c.name;
        }
        if (c.reached == &service) {
            auto endpoints = services::default_service_endpoints();
            endpoints.openverseApi = c.base;
            use_endpoints(endpoints);
            services::clear_openverse_token_cache_for_tests();
            auto searched = services::search_online_audio({"rain", "sound-effect", 1, 24, "id", "s3cret"});
            EXPECT_TRUE(searched) << c.name << ": " << searched.error();
            EXPECT_EQ(service.count(), before + 3) << c.name;
        }
        EXPECT_EQ(proxy.connections(), 0) << c.name;
    }
}

// A connection to the proxy's address and port is let through only for a
// hop that goes through the proxy: a redirection to that address, sent
// direct, is refused before it connects.
TEST_F(HopPolicy, TheProxysAddressIsExemptOnlyForHopsThroughTheProxy) {
    CannedProxy proxy("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    const std::string name = "proxy-host.test";
    services::set_test_name_answers({name + ":" + std::to_string(proxy.port()) + ":127.0.0.1"});
    const std::string target = "http://" + name + ":" + std::to_string(proxy.port()) + "/as-a-service";
    struct Case {
        std::string name;
        std::vector<std::pair<const char*, std::string>> environment;
        bool throughProxy;
    };
    const Case cases[] = {
        {"only https_proxy set", {{"https_proxy", proxy.url()}, {"no_proxy", ""}}, false},
        {"the name in no_proxy", {{"http_proxy", proxy.url()}, {"no_proxy", "example.org, ." + name}}, false},
        {"the address range in no_proxy", {{"http_proxy", proxy.url()}, {"no_proxy", "10.0.0.0/8"}}, true},
        {"through the proxy", {{"http_proxy", proxy.url()}, {"no_proxy", ""}}, true},
    };
    for (const auto& c : cases) {
        std::vector<std::unique_ptr<ScopedVariable>> set;
        for (const char* variable : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
            std::optional<std::string> value;
            for (const auto& [named, given] : c.environment)
                if (std::string_view(named) == variable) value = given;
            set.push_back(std::make_unique<ScopedVariable>(variable, value));
        }
        const int before = proxy.connections();
        auto reply = client().send({"GET", redirect(target), {}, ""});
        if (c.throughProxy) {
            ASSERT_TRUE(reply.success()) << c.name << ": " << reply.error;
            EXPECT_EQ(reply.body, "ok") << c.name;
            EXPECT_EQ(proxy.connections(), before + 1) << c.name;
        } else {
            EXPECT_EQ(reply.failure, HttpFailure::refused_hop) << c.name << ": " << reply.error;
            EXPECT_EQ(reply.refusal, services::HopRefusal::local_address) << c.name;
            EXPECT_NE(reply.error.find("resolves to a local network address (127.0.0.1)"), std::string::npos)
                << c.name << ": " << reply.error;
            EXPECT_EQ(proxy.connections(), before) << c.name;
        }
    }
}

// A SOCKS4 or SOCKS5 stand-in: takes one request, records the version and
// the destination it is asked for (the name, when the client lets the proxy
// resolve it; else the address) and refuses it. It connects nowhere.
class SocksRecorder {
public:
    SocksRecorder() : listener_(listen_on_loopback()) {
        thread_ = std::thread([this] {
            const int fd = ::accept4(listener_.fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            timeval wait{5, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            std::string request;
            auto need = [&](std::size_t size) {
                char buf[512];
                while (request.size() < size) {
                    const ssize_t got = ::recv(fd, buf, sizeof buf, 0);
                    if (got <= 0) return false;
                    request.append(buf, std::size_t(got));
                }
                return true;
            };
            auto byte = [&](std::size_t at) { return (unsigned char)request[at]; };
            std::string asked;
            int version = 0;
            if (need(1) && byte(0) == 5) {
                // Greeting (version, methods); then version, command, 0, the
                // address type and the address: 1 IPv4, 3 a name, 4 IPv6.
                if (need(2) && need(2 + byte(1))) {
                    const std::size_t greeting = 2 + byte(1);
                    const char noAuthentication[2] = {5, 0};
                    (void)::send(fd, noAuthentication, 2, MSG_NOSIGNAL);
                    if (need(greeting + 5)) {
                        const std::size_t at = greeting + 4;
                        const unsigned type = byte(greeting + 3);
                        if (type == 3 && need(at + 1 + byte(at))) asked = request.substr(at + 1, byte(at));
                        else if (type == 1 && need(at + 4))
                            for (int k = 0; k < 4; ++k) asked += (k ? "." : "") + std::to_string(byte(at + k));
                        else asked = "an IPv6 address";
                        version = 5;
                    }
                }
                record(asked, version);
                const char refused[10] = {5, 2, 0, 1, 0, 0, 0, 0, 0, 0};
                (void)::send(fd, refused, sizeof refused, MSG_NOSIGNAL);
            } else {
                // Version, command, port, address, user name and NUL; a name
                // and NUL after it when the address is 0.0.0.x.
                auto end_of = [&](std::size_t from) {
                    for (;;) {
                        if (auto nul = request.find('\0', from); nul != std::string::npos) return nul;
                        if (!need(request.size() + 1)) return std::string::npos;
                    }
                };
                const std::size_t user = need(9) ? end_of(8) : std::string::npos;
                if (user != std::string::npos) {
                    const bool named = byte(4) == 0 && byte(5) == 0 && byte(6) == 0 && byte(7) != 0;
                    if (named) {
                        if (auto name = end_of(user + 1); name != std::string::npos) asked = request.substr(user + 1, name - user - 1);
                    } else {
                        for (int k = 4; k < 8; ++k) asked += (k > 4 ? "." : "") + std::to_string(byte(k));
                    }
                    version = 4;
                }
                record(asked, version);
                const char refused[8] = {0, 0x5B, 0, 0, 0, 0, 0, 0};
                (void)::send(fd, refused, sizeof refused, MSG_NOSIGNAL);
            }
            ::close(fd);
        });
    }
    ~SocksRecorder() {
        ::shutdown(listener_.fd, SHUT_RDWR);
        thread_.join();
        ::close(listener_.fd);
    }
    int port() const { return listener_.port; }
    std::string asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    int version() {
        std::lock_guard lock(mutex_);
        return version_;
    }

private:
    // Before the refusal goes out, so that the client never returns first.
    void record(const std::string& asked, int version) {
        std::lock_guard lock(mutex_);
        asked_ = asked;
        version_ = version;
    }

    LoopbackListener listener_;
    std::thread thread_;
    std::mutex mutex_;
    std::string asked_;
    int version_ = 0;
};

// Only the given proxy variable is set for the scope.
class ScopedProxy {
public:
    ScopedProxy(const char* variable, const std::string& value) {
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
            set_.push_back(std::make_unique<ScopedVariable>(name, std::nullopt));
        set_.push_back(std::make_unique<ScopedVariable>(variable, value));
    }

private:
    std::vector<std::unique_ptr<ScopedVariable>> set_;
};

// Every way of writing a SOCKS proxy (`socks://` as some desktops write
// all_proxy, one slash, capitals) asks the proxy for the name, never for the
// local address the name resolves to here.
TEST_F(HopPolicy, EveryFormOfASocksProxyResolvesTheNameItself) {
    services::set_test_name_answers({"inner.test:80:10.0.0.1"});
    const std::pair<std::string, int> forms[] = {
        {"socks://", 4},  {"socks:/", 4},  {"socks4:/", 4},  {"socks4a:/", 4}, {"SOCKS:/", 4},
        {"SOCKS4:/", 4},  {"socks5://", 5}, {"socks5:/", 5}, {"SOCKS5:/", 5},  {"Socks5h:/", 5},
    };
    for (const auto& [scheme, version] : forms) {
        SocksRecorder proxy;
        ScopedProxy all("all_proxy", scheme + "127.0.0.1:" + std::to_string(proxy.port()));
        auto reply = client().send({"GET", redirect("http://inner.test/"), {}, ""});
        EXPECT_EQ(reply.failure, HttpFailure::transport) << scheme;
        EXPECT_EQ(proxy.version(), version) << scheme << ": " << reply.error;
        EXPECT_EQ(proxy.asked(), "inner.test") << scheme << ": " << reply.error;
    }
}

// A proxy setting that cannot be classified stops the request before
// anything is sent, with a text that names the variable and never the
// setting's password.
TEST_F(HopPolicy, AProxyThatCannotBeClassifiedIsRefused) {
    services::set_test_name_answers({"inner.test:80:10.0.0.1"});
    const std::pair<std::string, std::string> settings[] = {
        {"ftp://user:s3cret@proxy.test:21", "the proxy scheme \"ftp\" is not supported"},
        {"socks6://user:s3cret@proxy.test", "the proxy scheme \"socks6\" is not supported"},
        {"socks5:proxy.test:1080", "the proxy address cannot be read"},
        {"socks5:////user:s3cret@proxy.test", "the proxy address cannot be read"},
        {"http://user:s3cret@proxy.test:99999", "the proxy address cannot be read"},
        {"socks5://user:s3cret@", "the proxy address cannot be read"},
    };
    for (const auto& [setting, reason] : settings) {
        ScopedProxy http("http_proxy", setting);
        auto reply = client().send({"GET", redirect("http://inner.test/"), {}, ""});
        EXPECT_EQ(reply.failure, HttpFailure::transport) << setting;
        EXPECT_TRUE(reply.error.starts_with("error following redirect for url (http://inner.test/): the proxy in http_proxy is refused: " +
                                            reason))
            << reply.error;
        EXPECT_EQ(reply.error.find("s3cret"), std::string::npos) << reply.error;
    }
}

// The user name and password of a proxy setting reach the proxy, decoded,
// and never a failure text, whatever the library says about the proxy.
TEST_F(HopPolicy, AProxysPasswordReachesTheProxyAndNoFailureText) {
    MockServer proxy;
    proxy.get(".*", [](const httplib::Request&, httplib::Response& res) { res.set_content("via the proxy", "text/plain"); });
    proxy.start();
    {
        ScopedProxy http("http_proxy", "http://us%20er:p%40ss%3Aw0rd@127.0.0.1:" + std::to_string(proxy.port()));
        auto reply = client().send({"GET", "http://example.invalid/page", {}, ""});
        ASSERT_TRUE(reply.success()) << reply.error;
        ASSERT_EQ(proxy.count(), 1u);
        EXPECT_EQ(proxy.seen()[0].header("Proxy-Authorization"), "Basic dXMgZXI6cEBzczp3MHJk"); // "us er:p@ss:w0rd"
    }
    const int closed = [] {
        LoopbackListener gone = listen_on_loopback();
        ::close(gone.fd);
        return gone.port;
    }();
    for (const std::string scheme : {"http", "https", "socks4", "socks5"}) {
        ScopedProxy all("all_proxy", scheme + "://user:s3cret@127.0.0.1:" + std::to_string(closed));
        auto reply = client().send({"GET", "http://example.invalid/page", {}, ""});
        EXPECT_EQ(reply.failure, HttpFailure::transport) << scheme;
        EXPECT_FALSE(reply.error.empty()) << scheme;
        EXPECT_EQ(reply.error.find("s3cret"), std::string::npos) << reply.error;
    }
}

// A refused redirection's address is quoted as far as a reply would be, so
// that a service cannot fill a failure text (or the notes of every server
// after it) with an address of any length.
TEST_F(HopPolicy, ARefusedRedirectionsAddressIsQuotedOnlyInPart) {
    const std::string target = "http://10.0.0.1/" + std::string(60000, 'a');
    service.get("/long", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(target); });
    auto reply = client().send({"GET", service.url("/long"), {}, ""});
    EXPECT_EQ(reply.failure, HttpFailure::refused_hop);
    const std::string quoted = target.substr(0, services::kQuotedReplyCharacters);
    EXPECT_EQ(reply.error, "error following redirect for url (" + quoted + "): the address points to a local network");
}

// A value that would end a header line or add one is refused before anything
// is sent, whether it comes from a reply (an access token) or the settings
// (an API key); the text never repeats the value.
TEST_F(HopPolicy, AHeaderWithAControlCharacterIsRefusedAndNothingIsSent) {
    service.get("/any", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    const std::pair<std::string, std::string> headers[] = {
        {"Authorization", "Bearer tok\r\nX-Injected: yes"},
        {"Authorization", "Bearer tok\nX-Injected: yes"},
        {"Authorization", std::string("Bearer tok\0rest", 15)},
        {"X-Key", "a\x01" "b"},
        {"X-Key", "a\x7f"},
        {"X-Key\r\nX-Injected", "yes"},
    };
    for (const auto& [name, value] : headers) {
        auto reply = client().send({"GET", service.url("/any"), {{name, value}}, ""});
        EXPECT_EQ(reply.failure, HttpFailure::transport) << reply.error;
        EXPECT_TRUE(reply.error.starts_with("builder error for url (" + service.url("/any") + "): ")) << reply.error;
        EXPECT_NE(reply.error.find("control character"), std::string::npos) << reply.error;
        EXPECT_EQ(reply.error.find("tok"), std::string::npos) << reply.error;
    }
    EXPECT_EQ(service.count(), 0u);

    AiAgentTurnRequest turn;
    turn.providerUrl = service.url("/v1");
    turn.apiKey = "sk-a\r\nX-Injected: yes";
    turn.model = "m";
    turn.messages = {Json{{"role", "user"}, {"content", "hi"}}};
    auto refused = services::run_ai_agent_turn(turn);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "builder error for url (" + service.url("/v1/chat/completions") +
                                   "): the value of the header authorization holds a control character");
    EXPECT_EQ(service.count(), 0u);
}

TEST_F(HopPolicy, AnAccessTokenWithAControlCharacterIsNotUsedNorKept) {
    service.post("/v1/auth_tokens/token/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"access_token":"tok\r\nX-Injected: yes","expires_in":3600})", "application/json");
    });
    service.get("/v1/audio/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"results":[]})", "application/json");
    });
    auto endpoints = services::default_service_endpoints();
    endpoints.openverseApi = service.url();
    use_endpoints(endpoints);
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto result = services::search_online_audio({"rain", "sound-effect", 1, 24, "id", "s3cret"});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "Invalid Openverse token response: error decoding response body");
    }
    ASSERT_EQ(service.count(), 2u); // asked again: nothing was kept
    for (const auto& seen : service.seen()) EXPECT_EQ(seen.path, "/v1/auth_tokens/token/");
}

// The built-in public services are exempt from nothing: when their names
// lead into this machine, the connection is refused before it is made, and
// each client reports it in its own form.
TEST_F(HopPolicy, TheBuiltInServicesAreRefusedWhenTheirNamesResolveLocally) {
    const auto defaults = services::default_service_endpoints();
    std::vector<std::string> answers;
    std::vector<std::string> addresses = defaults.overpassServers;
    addresses.insert(addresses.end(), {defaults.openverseApi, defaults.geonamesDumps, defaults.wikidataSparql});
    for (const auto& text : addresses) {
        auto address = services::parse_web_address(text).value();
        answers.push_back(address.host + ":" + address.port + ":127.0.0.1");
    }
    services::set_test_name_answers(answers);
    use_endpoints(defaults);
    const std::string local = "resolves to a local network address (127.0.0.1)";

    auto overpass = services::fetch_osm_overpass({"[out:json];node(1);out;"});
    ASSERT_FALSE(overpass);
    const std::string& notes = overpass.error();
    for (const auto& server : defaults.overpassServers)
        EXPECT_NE(notes.find(server + ": error sending request for url (" + server + "): the host name " + local), std::string::npos)
            << notes;

    auto search = services::search_online_audio({"rain", "sound-effect", 1, 24, "", ""});
    ASSERT_FALSE(search);
    EXPECT_TRUE(search.error().starts_with("Openverse search failed: error sending request for url (https://api.openverse.org/"))
        << search.error();
    EXPECT_NE(search.error().find(local), std::string::npos) << search.error();

    auto pack = services::download_label_pack_preset("geonames-cities15000");
    ASSERT_FALSE(pack);
    EXPECT_EQ(pack.error(), "Download failed: error sending request for url (https://download.geonames.org/export/dump/cities15000.zip): the host name " + local);

    auto landmarks = services::download_label_pack_preset("wikidata-china-landmarks");
    ASSERT_FALSE(landmarks);
    EXPECT_TRUE(landmarks.error().starts_with("Wikidata download failed: error sending request for url (https://query.wikidata.org/sparql): the host name " + local))
        << landmarks.error();
}

// The proxy each request goes through is decided here, no longer by the
// library: the scheme's own variable, all_proxy after it, and no_proxy's
// names, subdomains, addresses and ranges.
TEST(EnvironmentProxy, EachAddressGetsTheProxyItsSchemeAndNoProxyGive) {
    struct Case {
        std::string url;
        std::optional<std::string> noProxy;
        std::optional<std::string> expected;
    };
    const std::string forHttp = "http://proxy.test:3128", forHttps = "http://tls-proxy.test:3128", forAll = "socks5h://all.test:1080";
    const Case cases[] = {
        {"http://example.org/", std::nullopt, forHttp},
        {"https://example.org/", std::nullopt, forHttps},
        {"http://127.0.0.2:8080/", std::nullopt, std::nullopt},
        {"http://[::ffff:127.0.0.1]:8080/", "localhost", std::nullopt},
        {"http://Api.Example.ORG./", "example.org", std::nullopt},
        {"http://api.example.org/", ".example.org", std::nullopt},
        {"http://badexample.org/", "example.org", forHttp},
        {"http://10.1.2.3/", "10.0.0.0/8", std::nullopt},
        {"http://11.1.2.3/", "10.0.0.0/8", forHttp},
        {"http://[2001:db8::5]/", "[2001:db8::]/32", std::nullopt},
        {"http://[2001:db9::5]/", "2001:db8::/32", forHttp},
        {"https://example.org/", "other.test, example.org", std::nullopt},
        {"https://example.org/", "*", std::nullopt},
    };
    for (const auto& c : cases) {
        ScopedVariable http("http_proxy", forHttp);
        ScopedVariable https("https_proxy", forHttps);
        ScopedVariable upper("HTTPS_PROXY", std::nullopt);
        ScopedVariable all("all_proxy", forAll);
        ScopedVariable noProxy("no_proxy", c.noProxy);
        ScopedVariable upperNoProxy("NO_PROXY", std::nullopt);
        auto proxy = services::environment_proxy_for(services::parse_web_address(c.url).value());
        EXPECT_EQ(proxy ? std::optional(proxy->value) : std::nullopt, c.expected) << c.url;
    }
    ScopedVariable http("http_proxy", std::nullopt);
    ScopedVariable all("all_proxy", forAll);
    ScopedVariable upperNoProxy("NO_PROXY", "example.org");
    ScopedVariable noProxy("no_proxy", std::nullopt);
    auto proxy = services::environment_proxy_for(services::parse_web_address("http://example.net/").value());
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->variable, "all_proxy");
    EXPECT_EQ(proxy->value, forAll);
    EXPECT_FALSE(services::environment_proxy_for(services::parse_web_address("http://example.org/").value()));
}

// A proxy setting as the library's URL parser reads it, every SOCKS form
// with the names resolved at the proxy.
TEST(EnvironmentProxy, ProxySettingsAreClassifiedByTheirScheme) {
    using services::ProxyKind;
    struct Case {
        std::string written;
        ProxyKind kind;
        std::string host;
        unsigned port;
        std::optional<std::string> user, password;
    };
    const Case cases[] = {
        {"socks5:/s.test:1080", ProxyKind::socks5h, "s.test", 1080, {}, {}},
        {"SOCKS4:/s.test", ProxyKind::socks4a, "s.test", 1080, {}, {}},
        {"Socks:///s.test:9", ProxyKind::socks4a, "s.test", 9, {}, {}},
        {"socks4a://u@s.test", ProxyKind::socks4a, "s.test", 1080, "u", {}},
        {"socks5h://[::1]:1081", ProxyKind::socks5h, "[::1]", 1081, {}, {}},
        {"HTTPS://tls.test", ProxyKind::https, "tls.test", 443, {}, {}},
        {"http://u%20v:p%40ss@proxy.test:3128/", ProxyKind::http, "proxy.test", 3128, "u v", "p@ss"},
        {"proxy.test:3128", ProxyKind::http, "proxy.test", 3128, {}, {}},
        {"ftp.proxy.test:3128", ProxyKind::http, "ftp.proxy.test", 3128, {}, {}},
    };
    for (const auto& c : cases) {
        auto read = services::read_proxy_address(c.written);
        ASSERT_TRUE(read) << c.written << ": " << read.error();
        EXPECT_EQ(read.value().kind, c.kind) << c.written;
        EXPECT_EQ(read.value().host, c.host) << c.written;
        EXPECT_EQ(read.value().port, c.port) << c.written;
        EXPECT_EQ(read.value().user, c.user) << c.written;
        EXPECT_EQ(read.value().password, c.password) << c.written;
    }
}

TEST(ServiceEndpoints, OnlyAddressesOtherThanTheBuiltInOnesCountAsTheUsers) {
    const auto defaults = services::default_service_endpoints();
    EXPECT_EQ(services::user_configured_addresses({defaults.openverseApi, defaults.openverseApi + "/", defaults.geonamesDumps,
                                                   defaults.wikidataSparql, defaults.overpassServers[4]}),
              std::vector<std::string>{});
    EXPECT_EQ(services::user_configured_addresses({"http://127.0.0.1:8080", defaults.overpassServers[0], "https://mirror.example.net/api"}),
              (std::vector<std::string>{"http://127.0.0.1:8080", "https://mirror.example.net/api"}));
}

} // namespace
