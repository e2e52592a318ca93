// A hostile web-service reply against the real back end: the test host
// program, capped at 3 GiB of address space, asks a loopback stand-in that
// answers with 96 KB of gzip decoding to 99 MB of empty objects. The audio
// search and the OpenStreetMap query fail with their own texts, the program
// stays well under 1 GB, and it answers the next call.
#include <gtest/gtest.h>

#include <httplib.h>
#include <zlib.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <thread>

namespace {

// `{"results":[{},{},...]}` of about 99 MB, gzip-compressed.
std::string hostile_gzip_reply() {
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::string out, chunk;
    std::string items;
    for (int k = 0; k < 1000000; ++k) items += "{},";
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
    feed("{\"results\":[", Z_NO_FLUSH);
    for (int k = 0; k < 33; ++k) feed(items, Z_NO_FLUSH); // 33,000,000 objects
    feed("{}]}", Z_FINISH);
    deflateEnd(&z);
    return out;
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
    const std::string endpoints = R"({"openverseApi":")" + origin + R"(","overpassServers":[")" + origin + R"(/api/interpreter"]})";
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t host = fork();
    ASSERT_GE(host, 0);
    if (host == 0) {
        dup2(out[1], 1);
        close(out[0]);
        struct rlimit cap{std::uint64_t(3) << 30, std::uint64_t(3) << 30};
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
    ASSERT_TRUE(std::regex_match(line, m, std::regex(R"(http://127\.0\.0\.1:(\d+)/\?token=bounds-token)"))) << line;

    httplib::Client client("127.0.0.1", std::stoi(m[1]));
    client.set_read_timeout(60, 0);
    client.set_default_headers({{"x-vistaroam-token", "bounds-token"}});
    const std::string search = R"({"request":{"query":"rain","category":"sound-effect","page":1,"pageSize":24}})";
    const std::string overpass = R"({"request":{"query":"[out:json];node(1);out;"}})";
    struct Case {
        const char* command;
        const std::string& args;
        const char* text;
    };
    for (const Case& call : {Case{"search_online_audio", search, "Invalid Openverse response: value needs more than 384 MB of memory at line 1 column "},
                             Case{"fetch_osm_overpass", overpass, "Overpass JSON decode failed: value needs more than 384 MB of memory at line 1 column "}}) {
        auto res = client.Post(std::string("/ipc/") + call.command, call.args, "application/json");
        ASSERT_TRUE(res) << call.command << ": the program did not answer";
        EXPECT_NE(res->status, 200) << call.command;
        EXPECT_TRUE(res->body.starts_with(call.text)) << call.command << ": " << res->body;
    }
    const std::uint64_t peak = peak_resident_bytes(host);
    EXPECT_LT(peak, std::uint64_t(1) << 30);
    std::printf("peak resident size of the back end: %.0f MB\n", double(peak) / 1e6);

    hostile = false;
    auto again = client.Post("/ipc/search_online_audio", search, "application/json");
    ASSERT_TRUE(again) << "the program stopped answering";
    EXPECT_EQ(again->status, 200) << again->body;
    EXPECT_NE(again->body.find("https://cdn.example/a.mp3"), std::string::npos) << again->body;

    kill(host, SIGTERM);
    int status = 0;
    waitpid(host, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    mock.stop();
    serving.join();
}

} // namespace
