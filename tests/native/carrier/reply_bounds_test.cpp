// A hostile web-service reply against the real back end: the test host
// program, capped at 3 GiB of address space, asks a loopback stand-in that
// answers with 96 KB of gzip decoding to 99 MB of empty objects. The audio
// search and the OpenStreetMap query fail with their own texts, the program
// stays well under 1 GB, and it answers the next call. Also a call's body
// that the capped program has no memory for.
#include <gtest/gtest.h>

#include <httplib.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <regex>
#include <thread>

#include "app/command_message.hpp"
#include "carrier/call_body.hpp"

namespace {

// `head`, `item` `count` times with commas between, and `tail`, gzip-compressed.
std::string gzip_repeated(const std::string& head, const std::string& item, int count, const std::string& tail) {
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::string out;
    auto feed = [&](const std::string& text, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        z.avail_in = uInt(text.size());
        char buf[65536];
        do {
            z.next_out = reinterpret_cast<Bytef*>(buf);
            z.avail_out = sizeof buf;
            deflate(&z, flush);
            out.append(buf, sizeof buf - z.avail_out);
        } while (z.avail_out == 0);
    };
    constexpr int kBatch = 1000000;
    std::string items;
    for (int k = 0; k < kBatch; ++k) items += item + ",";
    feed(head, Z_NO_FLUSH);
    for (int left = count - 1; left > 0; left -= kBatch)
        feed(left >= kBatch ? items : items.substr(0, std::size_t(left) * (item.size() + 1)), Z_NO_FLUSH);
    feed(item + tail, Z_FINISH);
    deflateEnd(&z);
    return out;
}

// `{"results":[{},{},...]}` of about 99 MB.
std::string hostile_gzip_reply() { return gzip_repeated("{\"results\":[", "{}", 33000001, "]}"); }

// The test host program, its address space capped, its services the stand-in
// at `origin`: it has printed its address when this returns.
struct CappedHost {
    pid_t pid = -1;
    int port = 0;
};

CappedHost start_capped_host(const std::string& origin, std::uint64_t capBytes) {
    const std::string endpoints = R"({"openverseApi":")" + origin + R"(","overpassServers":[")" + origin + R"(/api/interpreter"]})";
    int out[2];
    if (pipe(out) != 0) return {};
    const pid_t host = fork();
    if (host < 0) return {};
    if (host == 0) {
        dup2(out[1], 1);
        close(out[0]);
        struct rlimit cap{capBytes, capBytes};
        setrlimit(RLIMIT_AS, &cap);
        setenv("VISTAROAM_ENDPOINTS", endpoints.c_str(), 1);
        const std::string program = std::string(VR_BINARY_DIR) + "/vistaroam-testhost";
        execl(program.c_str(), program.c_str(), "--loopback-services", "--token", "bounds-token", nullptr);
        _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    std::smatch m;
    if (!std::regex_match(line, m, std::regex(R"(http://127\.0\.0\.1:(\d+)/\?token=bounds-token)"))) return {host, 0};
    return {host, std::stoi(m[1])};
}

// The address space the process has mapped.
std::uint64_t mapped_bytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmSize:")) return std::stoull(line.substr(7)) * 1024;
    return 0;
}

// Ends the host; false when it had already ended by a signal (an abort).
bool stop_host(pid_t host) {
    kill(host, SIGTERM);
    int status = 0;
    waitpid(host, &status, 0);
    return WIFEXITED(status);
}

std::uint64_t peak_resident_bytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
    return 0;
}

TEST(HostileReplies, AGzipBombOfEmptyObjectsFailsTheCallNotTheProgram) {
    const std::string bomb = hostile_gzip_reply();
    ASSERT_GT(bomb.size(), 50000u);
    ASSERT_LT(bomb.size(), 200000u);
    std::atomic<bool> hostile{true};
    httplib::Server mock;
    auto answer = [&](const httplib::Request&, httplib::Response& res) {
        if (!hostile) return res.set_content(R"({"results":[{"id":"a","url":"https://cdn.example/a.mp3"}],"elements":[{"id":1}]})",
                                             "application/json");
        // Not a type httplib compresses itself: the body goes out as it is.
        res.set_header("Content-Encoding", "gzip");
        res.set_content(bomb, "application/octet-stream");
    };
    mock.Get("/v1/audio/", answer);
    mock.Post("/api/interpreter", answer);
    const int mockPort = mock.bind_to_any_port("127.0.0.1");
    ASSERT_GT(mockPort, 0);
    std::thread serving([&] { mock.listen_after_bind(); });

    const std::string origin = "http://127.0.0.1:" + std::to_string(mockPort);
    const CappedHost host = start_capped_host(origin, std::uint64_t(3) << 30);
    ASSERT_GT(host.port, 0) << "the test host did not start";

    httplib::Client client("127.0.0.1", host.port);
    client.set_read_timeout(60, 0);
    client.set_default_headers({{"x-vistaroam-token", "bounds-token"}});
    const std::string search = R"({"request":{"query":"rain","category":"sound-effect","page":1,"pageSize":24}})";
    const std::string overpass = R"({"request":{"query":"[out:json];node(1);out;"}})";
    struct Case {
        const char* command;
        const std::string& args;
        const char* text;
        const char* ending;
    };
    for (const Case& call : {Case{"search_online_audio", search, "Invalid Openverse response: value needs more than 384 MB of memory at line 1 column ", ""},
                             Case{"fetch_osm_overpass", overpass, "Overpass JSON decode failed: value needs more than 384 MB of memory at line 1 column ",
                                  ". Query a smaller area or fewer kinds of features."}}) {
        auto res = client.Post(std::string("/ipc/") + call.command, call.args, "application/json");
        ASSERT_TRUE(res) << call.command << ": the program did not answer";
        EXPECT_NE(res->status, 200) << call.command;
        EXPECT_TRUE(res->body.starts_with(call.text)) << call.command << ": " << res->body;
        EXPECT_TRUE(res->body.ends_with(call.ending)) << call.command << ": " << res->body;
    }

    const std::uint64_t peak = peak_resident_bytes(host.pid);
    EXPECT_LT(peak, std::uint64_t(1) << 30);
    std::printf("peak resident size of the back end: %.0f MB\n", double(peak) / 1e6);

    hostile = false;
    auto again = client.Post("/ipc/search_online_audio", search, "application/json");
    ASSERT_TRUE(again) << "the program stopped answering";
    EXPECT_EQ(again->status, 200) << again->body;
    EXPECT_NE(again->body.find("https://cdn.example/a.mp3"), std::string::npos) << again->body;

    EXPECT_TRUE(stop_host(host.pid)) << "the test host ended by a signal";
    mock.stop();
    serving.join();
}

// A reply within every budget whose answer needs more memory than there is:
// 40 MB of JSON (8.4 million times "1e14", each written back as
// "100000000000000.0"), under a cap on the address space a little above what
// the idle program maps. Whatever the cap, the call is answered and so is
// the next one: running out of memory fails the call, and the tree it held
// goes without allocating again. Where the cap lies between what reading the
// reply takes and what answering it takes, the answer runs out of memory:
// the room grows from too little to read the reply to enough to answer it.
TEST(HostileReplies, RunningOutOfMemoryWhileAnsweringFailsTheCallNotTheProgram) {
    const std::string reply = gzip_repeated("{\"elements\":[", "1e14", 1 << 23, "]}");
    std::atomic<bool> hostile{true};
    httplib::Server mock;
    mock.Post("/api/interpreter", [&](const httplib::Request&, httplib::Response& res) {
        if (!hostile) return res.set_content(R"({"elements":[{"id":1}]})", "application/json");
        res.set_header("Content-Encoding", "gzip");
        res.set_content(reply, "application/octet-stream");
    });
    const int mockPort = mock.bind_to_any_port("127.0.0.1");
    ASSERT_GT(mockPort, 0);
    std::thread serving([&] { mock.listen_after_bind(); });
    const std::string overpass = R"({"request":{"query":"[out:json];node(1);out;"}})";

    // More room step by step, until the call has room enough to be answered.
    int answeringRanOut = 0;
    bool answered = false;
    for (std::uint64_t roomMb = 300; roomMb <= 2000 && !answered; roomMb += 50) {
        hostile = true;
        const CappedHost host = start_capped_host("http://127.0.0.1:" + std::to_string(mockPort), RLIM_INFINITY);
        ASSERT_GT(host.port, 0) << "the test host did not start";
        const std::uint64_t cap = mapped_bytes(host.pid) + (roomMb << 20);
        struct rlimit limit{cap, cap};
        ASSERT_EQ(prlimit(host.pid, RLIMIT_AS, &limit, nullptr), 0);

        httplib::Client client("127.0.0.1", host.port);
        client.set_read_timeout(60, 0);
        client.set_default_headers({{"x-vistaroam-token", "bounds-token"}});
        auto res = client.Post("/ipc/fetch_osm_overpass", overpass, "application/json");
        ASSERT_TRUE(res) << roomMb << " MB: the program did not answer";
        answered = res->status == 200;
        if (!answered) {
            const std::string& text = res->body;
            const bool ranOut = text.ends_with(" ran out of memory") || text == vr::kAnswerOutOfMemoryText;
            answeringRanOut += ranOut;
            EXPECT_TRUE(ranOut || text.starts_with("Overpass JSON decode failed: out of memory"))
                << roomMb << " MB: " << text.substr(0, 300);
        }
        hostile = false;
        auto again = client.Post("/ipc/fetch_osm_overpass", overpass, "application/json");
        ASSERT_TRUE(again) << roomMb << " MB: the program stopped answering";
        EXPECT_EQ(again->status, 200) << roomMb << " MB: " << again->body;
        EXPECT_TRUE(stop_host(host.pid)) << roomMb << " MB: the test host ended by a signal";
    }
    EXPECT_TRUE(answered) << "not even 2 GB were room enough";
    EXPECT_GT(answeringRanOut, 0) << "no cap made the answer run out of memory";
    mock.stop();
    serving.join();
}

// A call whose body the program has no memory for (400 MB sent, 256 MB of
// room) is refused with its text and its connection closed, so that the rest
// of the body is never read as a request; the program answers the next call.
TEST(HostileReplies, ABodyThereIsNoMemoryForClosesItsConnectionNotTheProgram) {
    const CappedHost host = start_capped_host("http://127.0.0.1:9", RLIM_INFINITY);
    ASSERT_GT(host.port, 0) << "the test host did not start";
    httplib::Client client("127.0.0.1", host.port);
    client.set_default_headers({{"x-vistaroam-token", "bounds-token"}});
    // Once a call has been answered, the server's threads are all running.
    auto first = client.Post("/ipc/no_such_command", "{}", "application/json");
    ASSERT_TRUE(first) << "the test host does not answer";
    const std::uint64_t cap = mapped_bytes(host.pid) + (std::uint64_t(256) << 20);
    struct rlimit limit{cap, cap};
    ASSERT_EQ(prlimit(host.pid, RLIMIT_AS, &limit, nullptr), 0);

    const int connection = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(connection, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(host.port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    timeval wait{30, 0};
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    const std::size_t size = std::size_t(400) << 20;
    std::thread sender([&] {
        std::string bytes = "POST /ipc/write_export_frame_bytes HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(host.port) +
                            "\r\nx-vistaroam-token: bounds-token\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                            std::to_string(size) + "\r\n\r\n";
        const std::string piece(1 << 20, 'f');
        for (std::size_t sent = 0; sent <= size; sent += piece.size(), bytes = piece) {
            for (std::string_view left = bytes; !left.empty();) {
                const ssize_t n = send(connection, left.data(), left.size(), MSG_NOSIGNAL);
                if (n <= 0) return;
                left.remove_prefix(std::size_t(n));
            }
        }
    });
    std::string answer;
    char buf[4096];
    ssize_t got;
    while ((got = recv(connection, buf, sizeof buf, 0)) > 0) answer.append(buf, std::size_t(got));
    const bool closed = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    sender.join();
    close(connection);
    EXPECT_EQ(answer.rfind("HTTP/1.1 500 ", 0), 0u) << answer.substr(0, 300);
    const auto head_end = answer.find("\r\n\r\n");
    EXPECT_EQ(head_end == std::string::npos ? "" : answer.substr(head_end + 4), vr::kCallBodyOutOfMemory)
        << answer.substr(0, 300);
    EXPECT_TRUE(closed) << "the connection stayed open after its body was refused";

    auto next = client.Post("/ipc/no_such_command", "{}", "application/json");
    ASSERT_TRUE(next) << "the program stopped answering";
    EXPECT_EQ(next->body, vr::not_found_text("no_such_command"));
    EXPECT_TRUE(stop_host(host.pid)) << "the test host ended by a signal";
}

} // namespace
