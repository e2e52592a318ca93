// The loopback test host: the token, Host and Origin checks, the interface
// files, both channel paths (8 MB raw bodies with headers included), local
// files with ranges, and calls that wait without holding up others. Also the
// program's own interface: the first line it prints and its signals.
#include <gtest/gtest.h>

#include <httplib.h>
#include <openssl/evp.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <regex>
#include <thread>

#include "carrier/call_body.hpp"
#include "carrier/local_file.hpp"
#include "testhost/echo_dispatch.hpp"
#include "testhost/raw_header_server.hpp"
#include "testhost/test_host.hpp"

namespace vr {
const FileTable& fixture_file_table();
}

// Passed to posix_spawn so the spawned program inherits the test's environment.
extern char** environ;

namespace {

// The token every fixture request must send. Its prefix "test-token" serves as a wrong token in
// the checks.
const char* kToken = "test-token-1234";

// Lowercase hex of the SHA-256 digest: 32 bytes give 64 characters, to compare with the "sha256"
// the echo reports.
std::string sha256_hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_sha256(), nullptr);
    std::string out;
    char buf[3];
    for (unsigned i = 0; i < n; ++i) {
        // Three bytes: two hex digits and the terminator.
        std::snprintf(buf, sizeof buf, "%02x", digest[i]);
        out += buf;
    }
    return out;
}

// Echo, plus "slow": answers from another thread once released.
struct Dispatch {
    // A shared future, so every copy of Dispatch waits on the one promise the fixture owns.
    std::shared_future<void> release;
    // Other names go to echo_dispatch and return its result. For "slow", respond is handed to a
    // detached thread and true is returned at once, so the answer comes later.
    bool operator()(vr::CommandMessage m, vr::Responder respond) const {
        if (m.name != "slow") return vr::echo_dispatch(std::move(m), std::move(respond));
        // release and respond are captured by value, so the thread keeps the shared state after
        // this Dispatch copy is gone.
        std::thread([release = release, respond] {
            release.wait();
            respond({true, "\"slow done\""});
        }).detach();
        return true;
    }
};

class TestHostServer : public ::testing::Test {
protected:
    void SetUp() override {
        // A promise gives get_future only once, so each fixture instance builds its own host
        // around its own promise.
        host_ = std::make_unique<vr::TestHost>(vr::fixture_file_table(), Dispatch{release_.get_future().share()}, kToken);
        // Port 0 makes bind pick a free port and return it.
        port_ = host_->bind(0);
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { host_->serve(); });
        // Polls up to 200 times at 10 ms until GET / gets any response, even the 403 a request
        // without the token gets, so the host is accepting before the test starts.
        for (int i = 0; i < 200; ++i) {
            httplib::Client probe("127.0.0.1", port_);
            if (probe.Get("/")) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    void TearDown() override {
        // set_value throws if ASlowCallDoesNotHoldUpOthers has already released. The catch lets
        // TearDown go on to stop the host. Releasing first lets a pending slow thread answer
        // before stop.
        try {
            release_.set_value();
        } catch (...) {
        }
        host_->stop();
        thread_.join();
    }

    // A new client each call, with a 30 s read timeout. The token header is added unless
    // with_token is false.
    httplib::Client client(bool with_token = true) const {
        httplib::Client c("127.0.0.1", port_);
        c.set_read_timeout(30, 0);
        if (with_token) c.set_default_headers({{"x-vistaroam-token", kToken}});
        return c;
    }

    std::promise<void> release_;
    std::unique_ptr<vr::TestHost> host_;
    std::thread thread_;
    int port_ = -1;
};

TEST_F(TestHostServer, EveryRequestNeedsTheTokenAndThisHost) {
    const std::string here = "127.0.0.1:" + std::to_string(port_);
    struct Case {
        const char* name;
        httplib::Headers headers;
        int status;
    };
    const std::vector<Case> cases = {
        {"no token", {}, 403},
        {"wrong token", {{"x-vistaroam-token", "nope"}}, 403},
        {"token prefix", {{"x-vistaroam-token", "test-token"}}, 403},
        {"token", {{"x-vistaroam-token", kToken}}, 200},
        {"localhost", {{"x-vistaroam-token", kToken}, {"Host", "localhost:" + std::to_string(port_)}}, 200},
        {"foreign host", {{"x-vistaroam-token", kToken}, {"Host", "evil.example:" + std::to_string(port_)}}, 403},
        {"other port", {{"x-vistaroam-token", kToken}, {"Host", "127.0.0.1:1"}}, 403},
        {"same origin", {{"x-vistaroam-token", kToken}, {"Origin", "http://" + here}}, 200},
        {"foreign origin", {{"x-vistaroam-token", kToken}, {"Origin", "http://evil.example"}}, 403},
        {"null origin", {{"x-vistaroam-token", kToken}, {"Origin", "null"}}, 403},
        {"cookie of another port", {{"Cookie", "vistaroam_token_1=" + std::string(kToken)}}, 403},
    };
    for (const auto& c : cases) {
        auto res = client(false).Get("/index.html", c.headers);
        ASSERT_TRUE(res) << c.name;
        EXPECT_EQ(res->status, c.status) << c.name;
    }
    // Calls are refused without the token too, not just files.
    auto call = client(false).Post("/ipc/echo_json", "{}", "application/json");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->status, 403);
}

TEST_F(TestHostServer, TheStartUrlSetsACookieThatLaterRequestsCarry) {
    // The start address carries the token in its query. The answer is the page plus a cookie.
    auto start = client(false).Get(std::string("/?token=") + kToken);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->status, 200);
    EXPECT_EQ(start->get_header_value("Content-Type"), "text/html; charset=utf-8");
    const std::string cookie = start->get_header_value("Set-Cookie");
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
    // The name=value part, before the first ';' where the attributes begin.
    const std::string pair = cookie.substr(0, cookie.find(';'));
    // The cookie name holds the port, so hosts on different ports keep separate cookies. That is
    // why "cookie of another port" above is refused.
    EXPECT_EQ(pair, "vistaroam_token_" + std::to_string(port_) + "=" + kToken);

    // The cookie is found even with another cookie before it in the header.
    auto later = client(false).Post("/ipc/echo_json", {{"Cookie", "a=b; " + pair}}, R"({"k":1})", "application/json");
    ASSERT_TRUE(later);
    EXPECT_EQ(later->status, 200);
    EXPECT_EQ(later->body, R"({"k":1})");
    auto wrong = client(false).Get("/?token=wrong");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 403);
}

TEST_F(TestHostServer, ServesTheInterfaceFilesWithTheirTypes) {
    // Each path with the type its answer must carry. "/" is answered with the HTML page.
    const std::pair<const char*, const char*> files[] = {
        {"/", "text/html; charset=utf-8"},
        {"/index.html", "text/html; charset=utf-8"},
        {"/assets/app.js", "text/javascript; charset=utf-8"},
        {"/assets/Mixed.css", "text/css; charset=utf-8"},
    };
    for (const auto& [path, type] : files) {
        auto res = client().Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 200) << path;
        EXPECT_EQ(res->get_header_value("Content-Type"), type) << path;
    }
    EXPECT_EQ(client().Get("/assets/app.js")->body, "console.log(\"fixture\");\n");
    // Served as is even to a browser that accepts compressed answers.
    auto plain = client().Get("/assets/app.js", {{"Accept-Encoding", "gzip, deflate, br"}});
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->has_header("Content-Encoding"));
    // Paths are case-sensitive: Mixed.css exists and mixed.css does not.
    EXPECT_EQ(client().Get("/assets/mixed.css")->status, 404);
    EXPECT_EQ(client().Get("/missing.js")->status, 404);
}

// Header values come as the interface sends them: through encodeURIComponent.
TEST_F(TestHostServer, ARawBodyOf8MBWithHeadersArrivesIntact) {
    // 8 MB of random bytes, NULs included. Seed 7 makes every run send the same body.
    std::string body(8 * 1024 * 1024, '\0');
    std::mt19937 random(7);
    for (char& c : body) c = static_cast<char>(random());
    auto res = client().Post("/ipc/echo_raw",
                             {{"frames-dir", "%2Ftmp%2Ffr%C3%A4mes%20x"},
                              {"frame-index", "007"},
                              {"frame-ext", "png"},
                              {"Session-Id", "s-1"},
                              {"streaming", "TRUE"},
                              {"X-Echo-Note", "a%25b"}},
                             body, "application/octet-stream");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    const auto answer = nlohmann::json::parse(res->body);
    // The echo reports the size and hash instead of sending 8 MB back.
    EXPECT_EQ(answer["size"], body.size());
    EXPECT_EQ(answer["sha256"], sha256_hex(body));
    // Header names arrive lower-cased (Session-Id becomes session-id), and values arrive exactly
    // as sent, escapes not decoded.
    EXPECT_EQ(answer["headers"], nlohmann::json({{"frames-dir", "%2Ftmp%2Ffr%C3%A4mes%20x"},
                                                 {"frame-index", "007"},
                                                 {"frame-ext", "png"},
                                                 {"session-id", "s-1"},
                                                 {"streaming", "TRUE"},
                                                 {"x-echo-note", "a%25b"}}));
}

// Values reach the command core as sent: escapes not decoded, bytes above
// ASCII kept (the frame transport refuses them), empty values kept.
TEST_F(TestHostServer, HeaderValuesArriveAsSentEmptyOnesIncluded) {
    auto connection = client();
    // Keep-alive makes the second request below go over this same connection after the raw body.
    connection.set_keep_alive(true);
    auto res = connection.Post("/ipc/echo_raw",
                             {{"frame-index", ""}, {"X-Echo-Escapes", "a%00b%2f%ZZ"}, {"x-echo-bytes", "\xC3\xA4"},
                              {"x-echo-blanks", "  a b\t"}},
                             "x", "application/octet-stream");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    // Blanks and tabs around a value are removed, "  a b\t" becoming "a b", while the inner space
    // stays. Escapes such as %ZZ are kept as they are.
    EXPECT_EQ(nlohmann::json::parse(res->body)["headers"],
              nlohmann::json({{"frame-index", ""},
                              {"x-echo-escapes", "a%00b%2f%ZZ"},
                              {"x-echo-bytes", "\xC3\xA4"},
                              {"x-echo-blanks", "a b"}}));
    // The same connection goes on to its next request.
    auto again = connection.Post("/ipc/echo_json", R"({"n":2})", "application/json");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->body, R"({"n":2})");
}

TEST_F(TestHostServer, RejectionsCarryTheExactTextWithANon2xxStatus) {
    // Quotes, a newline, non-ASCII letters and a tab must all come back byte for byte.
    const std::string text = "Could not \"save\":\nline two, ü, 中文, tab\tend";
    auto res = client().Post("/ipc/echo_error", nlohmann::json{{"text", text}}.dump(), "application/json");
    ASSERT_TRUE(res);
    EXPECT_NE(res->status, 200);
    EXPECT_EQ(res->body, text);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain; charset=utf-8");

    auto unknown = client().Post("/ipc/no_such_command", "{}", "application/json");
    ASSERT_TRUE(unknown);
    EXPECT_NE(unknown->status, 200);
    EXPECT_EQ(unknown->body, "Command no_such_command not found");
}

TEST_F(TestHostServer, TheMessagePathAnswersOkOrError) {
    // On this path both success and failure are answered 200. The outcome is in "ok", with "value"
    // or "error" next to it.
    auto ok = client().Post("/ipc-message", R"({"cmd":"echo_json","payload":{"a":[1,"ü"]},"headers":{}})",
                            "application/json");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(nlohmann::json::parse(ok->body), nlohmann::json::parse(R"({"ok":true,"value":{"a":[1,"ü"]}})"));
    auto missing = client().Post("/ipc-message", R"({"cmd":"nope","payload":{}})", "application/json");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 200);
    EXPECT_EQ(nlohmann::json::parse(missing->body),
              nlohmann::json::parse(R"({"ok":false,"error":"Command nope not found"})"));
}

TEST_F(TestHostServer, ASlowCallDoesNotHoldUpOthers) {
    // The slow call runs on its own thread, and the 100 ms sleep lets it reach the host before the
    // quick one.
    auto slow = std::async(std::launch::async, [this] { return client().Post("/ipc/slow", "{}", "application/json"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto quick = client().Post("/ipc/echo_json", R"({"q":true})", "application/json");
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->body, R"({"q":true})");
    // The slow call is still pending after the quick one was answered, so calls are not served one
    // after another.
    EXPECT_EQ(slow.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    // Releasing here makes the set_value in TearDown throw, and that exception is caught there.
    release_.set_value();
    auto done = slow.get();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->body, "\"slow done\"");
}

TEST_F(TestHostServer, ServesLocalFilesWithRanges) {
    // A name with spaces and a non-ASCII letter, encoded the same way as in LocalFiles::encoded.
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "vr host file ü.wav";
    std::ofstream(file, std::ios::binary) << "abcdefghij";
    std::string encoded;
    for (unsigned char c : file.string()) {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%%%02X", c);
        encoded += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : buf;
    }
    auto whole = client().Get("/local/" + encoded);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body, "abcdefghij");
    EXPECT_EQ(whole->get_header_value("Content-Type"), "audio/wav");
    // The suffix range -4 of 10 bytes is bytes 6 to 9, "ghij".
    auto part = client().Get("/local/" + encoded, {{"Range", "bytes=-4"}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->body, "ghij");
    EXPECT_EQ(part->get_header_value("Content-Range"), "bytes 6-9/10");
    EXPECT_EQ(client().Get("/local/%2Fno%2Fsuch")->status, 404);
    std::filesystem::remove(file);
}

// A body past the 16 MB of one open range keeps its share of the read budget
// until it has been sent: a reader that stops reading holds the share, and
// it comes back once that reader goes.
// A call that declares a body past the limit is refused with the text the
// desktop shell gives too; nothing of it reaches the core.
TEST_F(TestHostServer, ABodyPastTheLimitIsRefusedWithItsText) {
    // A raw socket, because a client library sends the whole body it declares.
    const int sender = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(sender, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The declared length is one byte past kCallBodyLimit, but only "first bytes" follow.
    const std::string request = "POST /ipc/echo_raw HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                                "\r\nx-vistaroam-token: " + kToken +
                                "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                std::to_string(vr::kCallBodyLimit + 1) + "\r\n\r\nfirst bytes";
    // After this send the write half is shut down, so the host sees the body end early while the
    // test can still read the answer.
    ASSERT_EQ(::send(sender, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    ::shutdown(sender, SHUT_WR); // the rest never comes
    std::string answer;
    char buf[4096];
    // Reads until the host closes the connection.
    for (ssize_t got; (got = ::recv(sender, buf, sizeof buf, 0)) > 0;) answer.append(buf, std::size_t(got));
    ::close(sender);
    EXPECT_EQ(answer.rfind("HTTP/1.1 413 ", 0), 0u) << answer;
    // The body is everything after the first blank line and must be exactly kCallBodyTooLarge.
    EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), vr::kCallBodyTooLarge) << answer;

    auto next = client().Post("/ipc/echo_json", R"({"after":1})", "application/json");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->body, R"({"after":1})") << "the refused call holds no later one";
}

// A connection of a test's own, for requests no client library sends.
class RawConnection {
public:
    // connected_ is true only when both the socket and the connect succeeded.
    explicit RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        // With SO_RCVTIMEO, recv returns -1 with EAGAIN or EWOULDBLOCK after 60 s of silence,
        // instead of blocking forever.
        timeval wait{60, 0}; // a body of 512 MB is answered once it has arrived, on a busy machine too
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~RawConnection() { ::close(fd_); }
    bool connected() const { return connected_; }

    // False once the host has stopped taking bytes.
    bool send_all(std::string_view bytes) {
        while (!bytes.empty()) {
            // MSG_NOSIGNAL makes a closed peer give an error here instead of a SIGPIPE that would
            // end the test process.
            const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            bytes.remove_prefix(std::size_t(sent));
        }
        return true;
    }

    // What the host sent until it closed the connection; `closed` stays
    // false when it sent nothing for 60 s.
    std::string read_to_end(bool& closed) {
        std::string answer;
        char buf[4096];
        ssize_t got;
        while ((got = ::recv(fd_, buf, sizeof buf, 0)) > 0) answer.append(buf, std::size_t(got));
        // closed is true on an orderly end (0) or on a real error such as a reset. It is false
        // only on the receive timeout.
        closed = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        return answer;
    }

private:
    int fd_;
    bool connected_ = false;
};

// The text after the first blank line, or empty when the head never ended.
std::string answer_body(const std::string& answer) {
    const auto end = answer.find("\r\n\r\n");
    return end == std::string::npos ? "" : answer.substr(end + 4);
}

// A request line or a header block that never ends is answered as soon as
// it passes its limit, and its connection closed; heads within the limits
// still pass.
TEST_F(TestHostServer, AHeadPastItsLimitsIsRefusedBeforeItEnds) {
    // The last header line ends, but the blank line that would end the block never comes.
    const std::string head = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n";
    // Each line is 8 + 100 + 2 = 110 bytes, short on its own, but lines are added until their
    // total passes kHeaderBlockLimit.
    std::string many_lines;
    while (many_lines.size() <= vr::kHeaderBlockLimit) many_lines += "x-line: " + std::string(100, 'h') + "\r\n";
    struct Case {
        const char* name;
        std::string sent; // never ends
        const char* status_line;
        const char* text;
    };
    // A request line past kRequestLineLimit gets 414. One header line past the block limit, or
    // many short ones adding up past it, gets 431.
    const Case cases[] = {
        {"request line", "GET /" + std::string(vr::kRequestLineLimit, 'a'), "HTTP/1.1 414 ", "Request line too long"},
        {"header line", head + "x-pad: " + std::string(vr::kHeaderBlockLimit, 'a'), "HTTP/1.1 431 ",
         "Request header fields too large"},
        {"header lines", head + many_lines, "HTTP/1.1 431 ", "Request header fields too large"},
    };
    for (const Case& c : cases) {
        RawConnection connection(port_);
        ASSERT_TRUE(connection.connected()) << c.name;
        ASSERT_TRUE(connection.send_all(c.sent)) << c.name;
        bool closed = false;
        const std::string answer = connection.read_to_end(closed);
        EXPECT_EQ(answer.rfind(c.status_line, 0), 0u) << c.name << ": " << answer.substr(0, 200);
        EXPECT_EQ(answer_body(answer), c.text) << c.name;
        EXPECT_TRUE(closed) << c.name << ": the connection stayed open";
    }

    // Just within both limits: an unknown path, with 56 KB of headers.
    httplib::Headers large;
    // Seven values of 8000 bytes each, 56000 bytes in all, which must still pass.
    for (int i = 0; i < 7; ++i) large.emplace("x-large-" + std::to_string(i), std::string(8000, 'v'));
    // The request line is "GET " (4), the path and " HTTP/1.1" (9), so it is 7 bytes under
    // kRequestLineLimit.
    const std::string path = "/" + std::string(vr::kRequestLineLimit - 20, 'p');
    auto within = client().Get(path, large);
    ASSERT_TRUE(within);
    EXPECT_EQ(within->status, 404);
    // An unknown path gets a 404 naming it, which shows the large head was read in full.
    EXPECT_EQ(within->body, "Not found: " + path);
}

// A chunked body declares no length: it is held to the limit as it arrives.
TEST_F(TestHostServer, AChunkedBodyIsHeldToTheLimit) {
    // The content provider is called with the number of bytes written so far. It writes 11 bytes,
    // then 5 more, then signals done, so the body is sent in chunks.
    auto small = client().Post(
        "/ipc/echo_json",
        [](std::size_t offset, httplib::DataSink& sink) {
            // R"({"chunked":)" is 11 characters, which is why the next call comes at offset 11.
            if (offset == 0) sink.write(R"({"chunked":)", 11);
            else if (offset == 11) sink.write("true}", 5);
            else sink.done();
            return true;
        },
        "application/json");
    ASSERT_TRUE(small);
    EXPECT_EQ(small->body, R"({"chunked":true})");

    RawConnection connection(port_);
    ASSERT_TRUE(connection.connected());
    std::thread sender([&connection, this] {
        // 4 << 20 is 4194304, 400000 in hex, so each chunk's size line is "400000".
        const std::string piece(4 << 20, 'b');
        const std::string chunk = "400000\r\n" + piece + "\r\n";
        if (!connection.send_all("POST /ipc/echo_raw HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                                 "\r\nx-vistaroam-token: " + kToken +
                                 "\r\nContent-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\n\r\n"))
            return;
        // Chunks are sent until kCallBodyLimit bytes have gone, then one more byte, so the body
        // passes the limit by one. Sending stops as soon as the host stops taking bytes.
        for (std::size_t sent = 0; sent < vr::kCallBodyLimit; sent += piece.size())
            if (!connection.send_all(chunk)) return;
        // The zero-size chunk followed by a blank line ends a chunked body.
        connection.send_all("1\r\nx\r\n0\r\n\r\n");
    });
    bool closed = false;
    const std::string answer = connection.read_to_end(closed);
    sender.join();
    EXPECT_EQ(answer.rfind("HTTP/1.1 413 ", 0), 0u) << answer.substr(0, 200);
    EXPECT_EQ(answer_body(answer), vr::kCallBodyTooLarge);
    // Closing the connection means leftover chunk bytes are never parsed as a new request.
    EXPECT_TRUE(closed) << "the rest of the body was left to be read as a request";

    auto next = client().Post("/ipc/echo_json", R"({"after":1})", "application/json");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->body, R"({"after":1})");
}

TEST_F(TestHostServer, ALargeLocalBodyHoldsItsReadBudgetUntilSent) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "vr-host-large-body.bin";
    // Any old file is removed first, then an empty one is created and grown to 24 MB, sparse.
    std::filesystem::remove(file);
    std::ofstream(file, std::ios::binary).close();
    std::filesystem::resize_file(file, std::uint64_t(24) << 20); // sparse: no disk used
    std::string encoded;
    for (unsigned char c : file.string()) {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%%%02X", c);
        encoded += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : buf;
    }
    // Checks the process-wide budget by asking for 512 MB without waiting, and counts a refusal as
    // some share being held.
    const auto budget_in_use = [] { return !vr::local_read_budget().take(std::uint64_t(512) << 20, false); };
    // Polls up to 500 times at 20 ms, about 10 s, and returns the last result of the check.
    const auto wait_until = [](auto condition) {
        for (int i = 0; i < 500 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return condition();
    };

    const int reader = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(reader, 0);
    // The small receive buffer is set before connect, so the host cannot push the 24 MB into
    // socket buffers. Its send stalls, and the share stays held.
    int small = 4096;
    ::setsockopt(reader, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(reader, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string request = "GET /local/" + encoded + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                                "\r\nx-vistaroam-token: " + kToken + "\r\n\r\n";
    ASSERT_EQ(::send(reader, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));

    EXPECT_TRUE(wait_until(budget_in_use)) << "the large body never took its share";
    // 300 ms later the reader has still read nothing, so the share must still be held.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(budget_in_use()) << "the share went back before the body was sent";
    ::close(reader);
    // The reader's socket is closed just before this, which ends the send, so the share must come
    // back within the wait.
    EXPECT_TRUE(wait_until([&] { return !budget_in_use(); })) << "the share never came back";
    std::filesystem::remove(file);
}

// The program: first line, then SIGTERM ends it.
TEST(TestHostProgram, PrintsItsAddressThenRunsUntilSignalled) {
    // Runs once for SIGTERM and once for SIGINT. Each must end in a normal exit.
    for (int signal_number : {SIGTERM, SIGINT}) {
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's stdout becomes the pipe, and the child closes its copy of the read end.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string program = std::string(VR_BINARY_DIR) + "/vistaroam-testhost";
        char* argv[] = {program.data(), nullptr};
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // With the write end closed here, read gets end-of-file if the child ends before printing
        // a line.
        close(out[1]);
        // Reads byte by byte up to the first newline, so nothing after the first line is consumed.
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        std::smatch m;
        // The first line must be the loopback start address carrying a 48-character lowercase hex
        // token.
        ASSERT_TRUE(std::regex_match(line, m, std::regex(R"(http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{48}))")))
            << line;
        httplib::Client c1("127.0.0.1", std::stoi(m[1]));
        // The printed token must open the page.
        auto page = c1.Get("/?token=" + m[2].str());
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200);
        kill(pid, signal_number);
        int status = 0;
        waitpid(pid, &status, 0);
        // WIFEXITED is true only if the program caught the signal and exited on its own.
        EXPECT_TRUE(WIFEXITED(status)) << "ended by a signal";
    }
}

} // namespace
