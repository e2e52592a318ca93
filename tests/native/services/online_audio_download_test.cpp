// The audio download against loopback mocks: where the file lands, the
// address guard on every hop, the size limits and the texts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "app/call_helpers.hpp"
#include "mock_server.hpp"
#include "services/commands.hpp"
#include "services/online_audio.hpp"

using namespace vr;
using namespace vr::test;

namespace {

TEST(OnlineAudioGuard, RefusesLocalHostsAndAddresses) {
    struct Case {
        std::string url;
        std::string expected; // "" = passes
    };
    const std::string local = "Online audio URL points to a local network address";
    const std::string invalid = "Online audio URL has an invalid host";
    const Case cases[] = {
        {"http://127.0.0.1/a.mp3", local},      {"http://10.1.2.3/a.mp3", local},
        {"http://172.31.0.1/a.mp3", local},     {"http://192.168.1.1/a.mp3", local},
        {"http://169.254.0.1/a.mp3", local},    {"http://0.0.0.0/a.mp3", local},
        {"http://[::1]/a.mp3", local},          {"http://[fd00::1]/a.mp3", local},
        {"http://[fe80::1]/a.mp3", local},      {"http://[::]/a.mp3", local},
        {"http://[::ffff:10.0.0.1]/a", local},  {"http://[::ffff:127.0.0.1]/a", local},
        {"http://100.64.0.1/a.mp3", local},     {"http://224.0.0.1/a.mp3", local},
        {"http://255.255.255.255/a.mp3", local}, {"http://2130706433/a.mp3", local},
        {"http://0x7f.1/a.mp3", local},         {"http://[ff02::1]/a", local},
        {"http://172.32.0.1/a.mp3", ""},        {"http://0.1.2.3/a.mp3", local},
        {"https://8.8.8.8/a.mp3", ""},          {"https://100.128.0.1/a", ""},
        {"https://cdn.example.org/a.mp3", ""},  {"http://LocalHost/a.mp3", invalid},
        {"http://media.localhost/a.mp3", invalid}, {"http://localhost./a", invalid},
        {"ftp://cdn.example.org/a.mp3", "Online audio URL must use HTTP or HTTPS"},
    };
    // Every address must parse first, so a failure here points at the parser rather than at the
    // guard.
    for (const auto& c : cases) {
        auto address = services::parse_web_address(c.url);
        ASSERT_TRUE(address.ok()) << c.url << ": " << address.error();
        // value_or("") turns a passing address into the empty expected text.
        EXPECT_EQ(services::validate_online_audio_url(address.value()).value_or(""), c.expected) << c.url;
    }
}

// A specific audio content type wins over the address; a generic one falls back to the extension,
// which is lowercased; with no content type the addresses are tried in turn, so /final, having no
// extension, gives way to /asked.ogg.
TEST(OnlineAudioExtension, ContentTypeFirstThenTheAddress) {
    EXPECT_EQ(services::online_audio_extension("audio/mpeg", {"/x.wav"}).value(), "mp3");
    EXPECT_EQ(services::online_audio_extension("video/mp4", {"/x"}).value(), "m4a");
    EXPECT_EQ(services::online_audio_extension("application/octet-stream", {"/a/B.FLAC"}).value(), "flac");
    EXPECT_EQ(services::online_audio_extension("", {"/final", "/asked.ogg"}).value(), "ogg");
    EXPECT_EQ(services::online_audio_extension("audio/aac", {"/a"}).error(), "Unsupported online audio format: audio/aac");
}

// Three servers: api stands in for the detail endpoint, files serves the audio, and hidden is
// started but never allowed, playing an internal host.
class OnlineAudioDownload : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // Unless a test sets detail, the detail answer points at files under /files/ plus the id
        // taken from the request path.
        api.get(R"(/v1/audio/(.+)/)", [this](const httplib::Request& req, httplib::Response& res) {
            res.set_content(detail.empty() ? R"({"url":")" + files.url("/files/" + req.matches[1].str()) + "\"}" : detail,
                            "application/json");
        });
        files.get("/files/plain", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("ID3 audio bytes", "audio/mpeg");
        });
        files.get("/files/empty", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("", "audio/mpeg");
        });
        files.get("/files/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("gone", "text/plain");
        });
        files.get("/files/aac", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("aac", "audio/aac");
        });
        files.get("/files/declared", [](const httplib::Request&, httplib::Response& res) {
            // Declares a length of 104857601 bytes, one more than 100 × 1024 × 1024, so the client
            // can refuse from the header alone; the provider streams 64 KiB blocks.
            res.set_content_provider(104857601, "audio/mpeg", [](size_t, size_t, httplib::DataSink& sink) {
                std::string chunk(65536, 'x');
                return sink.write(chunk.data(), chunk.size());
            });
        });
        // A chunked reply carries no length, so the limit can only be enforced while reading; the
        // size comes from the path, and the counters sit in shared_ptrs because the provider is
        // copied.
        files.get(R"(/files/chunked-(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            auto total = std::make_shared<std::uint64_t>(std::stoull(req.matches[1].str()));
            auto sent = std::make_shared<std::uint64_t>(0);
            res.set_chunked_content_provider("audio/mpeg", [total, sent](size_t, httplib::DataSink& sink) {
                static const std::string block(1 << 20, 'a');
                if (*sent >= *total) {
                    sink.done();
                    return true;
                }
                // The last block is cut to what remains: for 104857601 the provider sends one
                // hundred 1 MiB blocks, then a single byte, then signals done.
                std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), *total - *sent));
                *sent += n;
                return sink.write(block.data(), n);
            });
        });
        // Redirects to hidden, whose origin is never allowed, to test the guard on a redirect hop.
        files.get("/files/to-private", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(hidden.url("/secret.mp3"));
        });
        hidden.get("/secret.mp3", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("internal", "audio/mpeg");
        });
        api.start();
        files.start();
        hidden.start();
        auto table = services::default_service_endpoints();
        table.openverseApi = api.url();
        use_endpoints(table);
        // Only files is allowed; api needs no allowance in the shown tests, and hidden must stay
        // refused.
        allow({&files}); // the hidden server stays a refused local address
        // The downloads land under Trip.assets in the same folder as this project path, as the
        // expectations below show.
        project = (scratch / "Trip.skyloom").string();
    }

    Outcome<DownloadedAudio> download(std::string id, std::string category = "background-music",
                                      std::string name = "Calm Sea") {
        // The last two request fields are left empty in every download here.
        return services::download_online_audio({project, "openverse", id, category, name, "", ""});
    }

    // The same, called as the interface calls it; the error text or "saved".
    std::string download_through_dispatch(const std::string& id) {
        Json request = {{"projectPath", project}, {"provider", "openverse"}, {"providerId", id},
                        {"category", "background-music"}, {"fileName", "Calm Sea"}};
        Reply reply = testing_support::call(CommandMessage{"download_online_audio", Json{{"request", request}}, {}});
        return reply.ok ? "saved" : reply.body;
    }

    MockServer api, files, hidden;
    std::string detail;
    std::string project;
};

// The first download takes its name from fileName and its extension from the audio/mpeg content
// type; the 15 B label is the length of "ID3 audio bytes".
TEST_F(OnlineAudioDownload, StoresTheFileUnderTheCategoryFolderWithAFreeName) {
    auto first = download("plain");
    ASSERT_TRUE(first.ok()) << first.error();
    auto folder = scratch / "Trip.assets/audio/online/background-music";
    EXPECT_EQ(first.value().path, (folder / "Calm Sea.mp3").string());
    EXPECT_EQ(first.value().fileName, "Calm Sea.mp3");
    EXPECT_EQ(first.value().sizeLabel, "15 B");
    EXPECT_EQ(read_file(folder / "Calm Sea.mp3"), "ID3 audio bytes");
    // Also checks that the audio host gets the audio Accept header and no Authorization header.
    EXPECT_EQ(files.seen().back().header("Accept"), "audio/*,application/octet-stream;q=0.8");
    EXPECT_EQ(files.seen().back().header("Authorization"), "");

    // The id is trimmed, the dot in the name becomes a dash, sound-effect files go into
    // sound-effects, and a second save under a taken name gets the suffix -2.
    auto second = download(" plain ", "sound-effect", "Calm.Sea");
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_EQ(second.value().fileName, "Calm-Sea.mp3");
    auto again = download("plain", "sound-effect", "Calm.Sea");
    EXPECT_EQ(again.value().fileName, "Calm-Sea-2.mp3");
    EXPECT_EQ(files_in(scratch / "Trip.assets/audio/online/sound-effects").size(), 2u);
}

// A download leaves a file as readable as the user's umask says, and clears
// what killed downloads of this program left in the folder, and nothing else.
TEST_F(OnlineAudioDownload, KeepsTheUmaskModeAndClearsStaleDownloads) {
    // Two of the old .download- entries are expected to be removed; .download-notes.txt stays
    // though old, .download-ffffff stays because it is recent, and fresh has no prefix.
    auto folder = scratch / "Trip.assets/audio/online/background-music";
    std::filesystem::create_directories(folder);
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
    for (const char* name : {".download-a1B2c3", ".download-0123456789ab", ".download-notes.txt", "fresh"}) {
        std::ofstream(folder / name) << "partial";
        if (std::string(name) != "fresh") std::filesystem::last_write_time(folder / name, old);
    }
    std::ofstream(folder / ".download-ffffff") << "another download still running";

    // With umask 022 a file created with default permissions gets 0644; the previous mask is
    // restored at once so later tests are unaffected.
    const mode_t previous = ::umask(022);
    auto kept = download("plain");
    ::umask(previous);
    ASSERT_TRUE(kept.ok()) << kept.error();
    struct stat st {};
    ASSERT_EQ(::stat(kept.value().path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    std::vector<std::string> left;
    for (const auto& p : files_in(folder)) left.push_back(p.filename().string());
    EXPECT_EQ(left, (std::vector<std::string>{".download-ffffff", ".download-notes.txt", "Calm Sea.mp3", "fresh"}));
}

// Each of these inputs fails validation, and the api count stays 0, so no request was made; the
// provider name match is case-sensitive, and a 129-byte id is too long.
TEST_F(OnlineAudioDownload, ChecksBeforeAnyRequest) {
    EXPECT_EQ(services::download_online_audio({project, "Openverse", "x", "bad", "n", "", ""}).error(),
              "Unsupported online audio provider");
    EXPECT_EQ(download("x", "music").error(), "Online audio category must be background-music or sound-effect");
    EXPECT_EQ(download("   ").error(), "Invalid online audio id");
    EXPECT_EQ(download(std::string(129, 'a')).error(), "Invalid online audio id");
    EXPECT_EQ(api.count(), 0u);
    // 128 bytes pass the check; the id goes into the address as one segment.
    download(std::string(127, 'a') + "/");
    ASSERT_EQ(api.count(), 1u);
    EXPECT_EQ(api.seen()[0].target, "/v1/audio/" + std::string(127, 'a') + "%2F/");
}

// A blank address with no alternatives, a relative address, an ftp address and a private address
// are each refused with their own text.
TEST_F(OnlineAudioDownload, DetailRecordsWithoutAUsableAddress) {
    detail = R"({"url":"  ","alt_files":[]})";
    EXPECT_EQ(download("x").error(), "Openverse did not return a downloadable audio file");
    detail = R"({"url":"/relative/file.mp3"})";
    EXPECT_TRUE(download("x").error().starts_with("Invalid audio URL: ")) << download("x").error();
    detail = R"({"url":"ftp://cdn.example/a.mp3"})";
    EXPECT_EQ(download("x").error(), "Online audio URL must use HTTP or HTTPS");
    detail = R"({"url":"http://192.168.1.1/a.mp3"})";
    EXPECT_EQ(download("x").error(), "Online audio URL points to a local network address");
}

// hidden's count of 0 shows the redirect target was checked before any connection to it; the
// folder stays empty.
TEST_F(OnlineAudioDownload, ARedirectToAPrivateAddressIsRefusedBeforeItIsFollowed) {
    auto result = download("to-private");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Online audio URL points to a local network address");
    EXPECT_EQ(hidden.count(), 0u);
    EXPECT_TRUE(files_in(scratch / "Trip.assets/audio/online/background-music").empty());
}

// However a local address is reached, written in a redirection or behind a
// name that resolves to it, the interface gets the guard's own text; the
// client's other refusals keep the download's failure form.
TEST_F(OnlineAudioDownload, RefusalsByTheHopPolicyCarryTheDownloadsTexts) {
    const std::string name = "audio-cdn.test";
    const std::string named = "http://" + name + ":" + std::to_string(hidden.port()) + "/secret.mp3";
    services::set_test_name_answers({name + ":" + std::to_string(hidden.port()) + ":127.0.0.1"});
    files.get("/files/to-name", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(named); });
    files.get("/files/to-ftp", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("ftp://192.0.2.1/a.mp3"); });
    struct Case {
        std::string detail;
        std::string expected;
    };
    const std::string local = "Online audio URL points to a local network address";
    const Case cases[] = {
        {R"({"url":")" + files.url("/files/to-private") + "\"}", local},
        {R"({"url":")" + files.url("/files/to-name") + "\"}", local},
        {R"({"url":")" + named + "\"}", local},
        {R"({"url":")" + files.url("/files/to-ftp") + "\"}",
         "Audio download failed: error following redirect for url (ftp://192.0.2.1/a.mp3): only http and https addresses are followed"},
    };
    for (const auto& c : cases) {
        detail = c.detail;
        EXPECT_EQ(download_through_dispatch("x"), c.expected) << c.detail;
    }
    // Across all four cases no request reached hidden.
    EXPECT_EQ(hidden.count(), 0u);

    // A redirection down from https is the client's refusal too.
    TestCertificate cert(scratch.path());
    services::set_test_certificate_file(cert.certFile);
    MockServer tls(cert);
    tls.get("/down.mp3", [this](const httplib::Request&, httplib::Response& res) { res.set_redirect(files.url("/files/plain")); });
    tls.start();
    allow({&files, &tls});
    detail = R"({"url":")" + tls.url("/down.mp3") + "\"}";
    EXPECT_EQ(download_through_dispatch("x"), "Audio download failed: error following redirect for url (" + files.url("/files/plain") +
                                         "): a redirection from HTTPS to plain HTTP is not followed");
}

// An empty body and a streamed body over the limit share one text; a declared length over the
// limit has its own; a 404 reports its status and address.
TEST_F(OnlineAudioDownload, ReplyTextsAndLimits) {
    EXPECT_EQ(download("empty").error(), "Downloaded audio is empty or exceeds 100 MB");
    auto missing = download("missing");
    EXPECT_EQ(missing.error(), "Audio download failed: HTTP status client error (404 Not Found) for url (" +
                                   files.url("/files/missing") + ")");
    EXPECT_EQ(download("aac").error(), "Unsupported online audio format: audio/aac");
    EXPECT_EQ(download("declared").error(), "Online audio exceeds the 100 MB download limit");
    EXPECT_EQ(download("chunked-104857601").error(), "Downloaded audio is empty or exceeds 100 MB");
    // Nothing half-written stays behind.
    EXPECT_TRUE(files_in(scratch / "Trip.assets/audio/online/background-music").empty());

    // Exactly 104857600 bytes is accepted, so the limit is inclusive, and the label shows it as
    // 100.0 MB.
    auto exact = download("chunked-104857600");
    ASSERT_TRUE(exact.ok()) << exact.error();
    EXPECT_EQ(std::filesystem::file_size(exact.value().path), 104857600u);
    EXPECT_EQ(exact.value().sizeLabel, "100.0 MB");
}

} // namespace
