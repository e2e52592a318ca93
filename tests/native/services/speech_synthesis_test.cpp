// Speech synthesis against loopback mocks: the exact request bodies of both
// providers, an HTTPS speech service with a certificate made for the test,
// the reply texts and the stored files.
#include <gtest/gtest.h>

#include "mock_server.hpp"
#include "services/commands.hpp"
#include "services/speech_synthesis.hpp"

using namespace vr;
using namespace vr::test;

namespace {

// Builds a request whose key and endpoint carry leading and trailing spaces. The later tests
// expect the header "Bearer sk-secret-key", so the key is sent trimmed. The last value is the file
// name that the stored audio is named after.
SynthesizeSpeechRequest speech(std::string provider, std::string endpoint, std::string project) {
    return SynthesizeSpeechRequest{project, provider, "  sk-secret-key ", "  " + endpoint + "  ", "speech-02", "female-1",
                                   "你好，世界", 1.0, 1.0, 1.0, "Opening-clip-3.mp3"};
}

// Each body is compared as exact text. That relies on the keys coming out in sorted order and on
// clamped doubles printing as 2.0 or 0.1.
TEST(SpeechBodies, ClampAndRoundTheFactors) {
    // The three numbers are speed, volume and pitch. Speed 3 is held to 2.0 and volume 0 is raised
    // to 0.1. Pitch 0.75 becomes the integer -3.
    SynthesizeSpeechRequest r{"p", "minimax-speech", "k", "e", "m", "v", "t", 3, 0, 0.75, "a.mp3"};
    EXPECT_EQ(services::minimax_speech_body(r),
              R"({"audio_setting":{"bitrate":128000,"channel":1,"format":"mp3","sample_rate":32000},)"
              R"("language_boost":"auto","model":"m","output_format":"hex","stream":false,"text":"t",)"
              R"("voice_setting":{"pitch":-3,"speed":2.0,"voice_id":"v","vol":0.1}})");
    // Every pair fits round((p − 1) × 12) with p first held to 0.5..2. For example, 1.25 gives 3,
    // 0.9 gives -1.2 and so -1, 0.2 is raised to 0.5 and gives -6, and 1.0417 gives 0.5004 and so
    // 1.
    const std::pair<double, int> pitches[] = {{1.25, 3}, {0.9, -1}, {0.2, -6}, {2, 12}, {1.0417, 1}};
    for (auto [pitch, sent] : pitches) {
        r.pitch = pitch;
        auto body = Json::parse(services::minimax_speech_body(r));
        EXPECT_EQ(body["voice_setting"]["pitch"], sent) << pitch;
    }
    // Speed 0.4 is raised to rate 0.5, volume 1 is sent as 50, and pitch 2.5 is held to 2.0.
    SynthesizeSpeechRequest c{"p", "aliyun-cosyvoice", "k", "e", "cosyvoice-v2", "longxiaochun", "t", 0.4, 1, 2.5, "a.mp3"};
    EXPECT_EQ(services::cosyvoice_speech_body(c),
              R"({"input":{"format":"mp3","pitch":2.0,"rate":0.5,"sample_rate":24000,"text":"t","voice":"longxiaochun","volume":50},"model":"cosyvoice-v2"})");
    // The volume is the factor times 50, rounded and held to 0..100. So 3 gives 150 and is held to
    // 100, -1 gives 0, and 0.01 gives 0.5, which rounds to 1.
    const std::pair<double, int> volumes[] = {{0.5, 25}, {3, 100}, {-1, 0}, {0.01, 1}};
    for (auto [volume, sent] : volumes) {
        c.volume = volume;
        EXPECT_EQ(Json::parse(services::cosyvoice_speech_body(c))["input"]["volume"], sent) << volume;
    }
}

TEST(SpeechBodies, HexAudio) {
    // The hex text is read two digits per byte, so "49443303" gives four bytes.
    EXPECT_EQ(services::parse_hex_audio("49443303").value(), std::string("ID3\x03"));
    // An empty text decodes to empty audio rather than to an error.
    EXPECT_EQ(services::parse_hex_audio("").value(), "");
    // An odd count of digits is refused with its own message before any digit is parsed.
    EXPECT_EQ(services::parse_hex_audio("4944330").error(), "Invalid hex audio payload");
    EXPECT_EQ(services::parse_hex_audio("490g").error(), "invalid digit found in string");
    // Non-ASCII bytes fail like any other non-hex digit.
    EXPECT_EQ(services::parse_hex_audio("49\xC3\xA9").error(), "invalid digit found in string");
}

// Both servers answer the same routes. Tests that need HTTPS use tls, and the reply-text tests use
// plain.
class SpeechService : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // Set before any request, so that the HTTPS client accepts the certificate made for this
        // test's server.
        services::set_test_certificate_file(cert.certFile);
        for (MockServer* server : {&tls, &plain}) {
            server->post("/minimax", [this](const httplib::Request&, httplib::Response& res) {
                res.status = status;
                res.set_content(reply, "application/json");
            });
            // When reply is empty, the handler answers with an audio address on the same server.
            // The download then stays on that server.
            server->post("/cosyvoice", [this, server](const httplib::Request&, httplib::Response& res) {
                res.status = status;
                res.set_content(reply.empty() ? R"({"output":{"audio":{"url":")" + server->url("/audio.mp3") + "\"}}}" : reply,
                                "application/json");
            });
            // The fixed body gives the CosyVoice tests a known file content to compare.
            server->get("/audio.mp3", [](const httplib::Request&, httplib::Response& res) {
                res.set_content("cosy mp3", "audio/mpeg");
            });
            server->start();
        }
        allow({&tls, &plain});
        project = (scratch / "Tour.skyloom").string();
    }

    TestCertificate cert{scratch.path()};
    MockServer tls{cert};
    MockServer plain;
    // The handlers read status and reply at request time, so a test changes them before each call.
    int status = 200;
    // The hex "4944330400" decodes to the five bytes that the MiniMax test expects on disk, hence
    // "5 B".
    std::string reply = R"({"base_resp":{"status_code":0,"status_msg":"success"},"data":{"audio":"4944330400"}})";
    std::string project;
};

TEST_F(SpeechService, MiniMaxOverHttpsStoresTheDecodedAudio) {
    auto saved = services::synthesize_speech(speech("minimax-speech", tls.url("/minimax"), project));
    ASSERT_TRUE(saved.ok()) << saved.error();
    auto seen = tls.seen().at(0);
    EXPECT_EQ(seen.header("authorization"), "Bearer sk-secret-key");
    EXPECT_EQ(seen.header("content-type"), "application/json");
    // An empty value means no User-Agent header was sent.
    EXPECT_EQ(seen.header("User-Agent"), "");
    // The body does not depend on the endpoint, so it is rebuilt with an empty one and compared.
    auto request = speech("minimax-speech", "", project);
    EXPECT_EQ(seen.body, services::minimax_speech_body(request));
    // The file goes under the project's ".assets/audio" folder, named by the file name's stem plus
    // a hyphen and a suffix that varies.
    EXPECT_TRUE(saved.value().path.starts_with((scratch / "Tour.assets/audio/Opening-clip-3-").string())) << saved.value().path;
    EXPECT_TRUE(saved.value().path.ends_with(".mp3"));
    EXPECT_EQ(read_file(saved.value().path), std::string("ID3\x04\x00", 5));
    EXPECT_EQ(saved.value().sizeLabel, "5 B");
}

TEST_F(SpeechService, CosyVoiceFetchesTheAudioAddress) {
    // Clearing reply makes the handler send the audio address instead of a canned text.
    reply.clear();
    auto saved = services::synthesize_speech(speech("aliyun-cosyvoice", tls.url("/cosyvoice"), project));
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(read_file(saved.value().path), "cosy mp3");
    EXPECT_EQ(tls.seen().at(0).body, services::cosyvoice_speech_body(speech("aliyun-cosyvoice", "", project)));
    // The second request is the audio download, and the API key is not passed on to it.
    EXPECT_EQ(tls.seen().at(1).header("authorization"), "");
}

TEST_F(SpeechService, ArgumentTexts) {
    auto r = speech("minimax-speech", tls.url("/minimax"), project);
    // Both the key and the text are bad here. The key message wins, so the key is checked first.
    r.apiKey = "   ";
    r.text = "";
    EXPECT_EQ(services::synthesize_speech(r).error(), "API key is not configured");
    r = speech("minimax-speech", tls.url("/minimax"), project);
    r.text = " \n";
    EXPECT_EQ(services::synthesize_speech(r).error(), "Subtitle text is empty");
    r = speech("minimax-speech", "", project);
    // A blank endpoint trims to nothing and is refused as invalid.
    EXPECT_TRUE(services::synthesize_speech(r).error().starts_with("Invalid TTS endpoint: "));
    r = speech("minimax-speech", "http://speech.example.com/v1", project);
    EXPECT_EQ(services::synthesize_speech(r).error(), "TTS endpoint must use HTTPS");
    // Provider names are matched case-sensitively.
    r = speech("MiniMax-Speech", tls.url("/minimax"), project);
    EXPECT_EQ(services::synthesize_speech(r).error(), "Unsupported TTS provider");
    // None of these requests reached the server, so arguments are checked before any sending.
    EXPECT_EQ(tls.count(), 0u);
}

TEST_F(SpeechService, ReplyTexts) {
    struct Case {
        std::string provider;
        int status;
        std::string reply;
        std::string expected;
    };
    // The cases cover these rules. Status code 0.0 does not count as success. A reply without a
    // status message falls back to "request failed". A CosyVoice reply without audio quotes its
    // body.
    const Case cases[] = {
        {"minimax-speech", 200, R"({"base_resp":{"status_code":1004,"status_msg":"auth failed"}})", "MiniMax returned 200 OK: auth failed"},
        {"minimax-speech", 401, R"({"error":"x"})", "MiniMax returned 401 Unauthorized: request failed"},
        {"minimax-speech", 200, R"({"base_resp":{"status_code":0.0}})", "MiniMax returned 200 OK: request failed"},
        {"minimax-speech", 200, R"({"base_resp":{"status_code":0},"data":{}})", "MiniMax did not return audio"},
        {"minimax-speech", 200, R"({"base_resp":{"status_code":0},"data":{"audio":"abc"}})", "Invalid hex audio payload"},
        {"aliyun-cosyvoice", 400, R"({"message":"bad voice"})", "CosyVoice returned 400 Bad Request: bad voice"},
        {"aliyun-cosyvoice", 200, R"({"request_id":"r1"})", R"(CosyVoice did not return audio: {"request_id":"r1"})"},
    };
    for (const auto& c : cases) {
        status = c.status;
        reply = c.reply;
        auto r = speech(c.provider, plain.url(c.provider == "minimax-speech" ? "/minimax" : "/cosyvoice"), project);
        EXPECT_EQ(services::synthesize_speech(r).error(), c.expected);
    }
    // A large reply is quoted by its first 600 characters, whatever part of
    // it holds the text.
    const std::string many(4 << 20, 'x');
    // In the first case the quote starts with the six characters {"z":", so only 594 x's follow,
    // for 600 characters in all. For the two message cases, the quote is the message's own first
    // 600 characters.
    const std::string quoted = std::string(600, 'x');
    const Case large[] = {
        {"aliyun-cosyvoice", 200, R"({"z":")" + many + R"("})", R"(CosyVoice did not return audio: {"z":")" + quoted.substr(6)},
        {"aliyun-cosyvoice", 400, R"({"message":")" + many + R"("})", "CosyVoice returned 400 Bad Request: " + quoted},
        {"minimax-speech", 200, R"({"base_resp":{"status_code":1,"status_msg":")" + many + R"("}})", "MiniMax returned 200 OK: " + quoted},
    };
    for (const auto& c : large) {
        status = c.status;
        reply = c.reply;
        auto r = speech(c.provider, plain.url(c.provider == "minimax-speech" ? "/minimax" : "/cosyvoice"), project);
        EXPECT_EQ(services::synthesize_speech(r).error(), c.expected) << c.provider << " " << c.status;
    }
    // A reply that is not JSON is reported as an invalid response, whatever its status.
    status = 502;
    reply = "<html>bad gateway</html>";
    auto html = services::synthesize_speech(speech("minimax-speech", plain.url("/minimax"), project));
    EXPECT_TRUE(html.error().starts_with("Invalid MiniMax response: ")) << html.error();
}

TEST_F(SpeechService, TheFileNameIsCheckedAfterTheServiceAnswered) {
    auto r = speech("minimax-speech", plain.url("/minimax"), project);
    r.fileName = "clip.txt";
    // The refusal comes after one request was sent, so the name is checked only once the service
    // has answered.
    EXPECT_EQ(services::synthesize_speech(r).error(), "Unsupported audio file: clip.txt");
    EXPECT_EQ(plain.count(), 1u);
    // The extension is accepted in any case, and the stored file gets ".mp3" in lower case.
    r.fileName = "Clip.MP3";
    // Empty hex decodes to an empty file, hence "0 B".
    reply = R"({"base_resp":{"status_code":0},"data":{"audio":""}})";
    auto saved = services::synthesize_speech(r);
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_TRUE(saved.value().path.ends_with(".mp3"));
    EXPECT_EQ(saved.value().sizeLabel, "0 B");
}

TEST_F(SpeechService, TheAudioAddressMayNotLeadIntoLocalNetworks) {
    // A literal private address is refused before any connection is made.
    reply = R"({"output":{"audio":{"url":"http://10.0.0.7/a.mp3"}}})";
    auto r = speech("aliyun-cosyvoice", plain.url("/cosyvoice"), project);
    EXPECT_EQ(services::synthesize_speech(r).error(), "Audio download failed: the audio address points to a local network address");
    // A name that resolves into this machine is refused when connecting.
    services::set_test_name_answers({"speech-cdn.test:" + std::to_string(plain.port()) + ":127.0.0.1"});
    reply = R"({"output":{"audio":{"url":"http://speech-cdn.test:)" + std::to_string(plain.port()) + R"(/audio.mp3"}}})";
    EXPECT_EQ(services::synthesize_speech(r).error(),
              "Audio download failed: error sending request for url (http://speech-cdn.test:" + std::to_string(plain.port()) +
                  "/audio.mp3): the host name resolves to a local network address (127.0.0.1)");
    // A file address fails too. Only the common prefix is checked, since its cause text is not
    // fixed.
    reply = R"({"output":{"audio":{"url":"file:///etc/passwd"}}})";
    EXPECT_TRUE(services::synthesize_speech(r).error().starts_with("Audio download failed: ")) << services::synthesize_speech(r).error();
}

} // namespace
