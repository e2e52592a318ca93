// The command channel's translation, the same for both carriers: bodies to
// messages, unknown names to the shell's rejection, answers to replies.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "carrier/channel.hpp"
#include "testhost/echo_dispatch.hpp"

namespace {

// Delivers one call and waits for its single answer.
vr::Reply call(const vr::Dispatcher& dispatcher, vr::ChannelCall c) {
    // The responder may run on another thread, so answers is atomic; the loop polls up to 500
    // times at 10 ms, about five seconds, then expects exactly one answer.
    vr::Reply out;
    std::atomic<int> answers{0};
    vr::deliver_call(dispatcher, std::move(c), [&](vr::Reply r) {
        out = std::move(r);
        ++answers;
    });
    for (int i = 0; i < 500 && answers == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(answers, 1);
    return out;
}

// Content type application/json and an empty header map; the body stays text.
vr::ChannelCall json_call(std::string name, std::string body) {
    return {std::move(name), "application/json", std::move(body), {}};
}

TEST(Channel, JsonBodiesBecomeArgumentsAndUnknownNamesAreRejected) {
    struct Case {
        vr::ChannelCall call;
        bool ok;
        std::string body;
    };
    // JSON arguments come back with keys sorted, an empty body acts as {}, an empty content type
    // is still read as JSON, an error reply carries its text unchanged, and any unknown name,
    // including "window.close", gets the not-found text.
    const std::vector<Case> cases = {
        {json_call("echo_json", R"({"b":1,"a":"ü"})"), true, R"({"a":"ü","b":1})"},
        {json_call("echo_json", ""), true, "{}"},
        {{"echo_json", "", "{\"x\":[1]}", {}}, true, R"({"x":[1]})"},
        {json_call("echo_error", R"({"text":"line \"one\"\nline two"})"), false, "line \"one\"\nline two"},
        {json_call("no_such_command", "{}"), false, "Command no_such_command not found"},
        {json_call("window.close", "{}"), false, "Command window.close not found"},
    };
    for (const auto& c : cases) {
        const vr::Reply r = call(&vr::echo_dispatch, c.call);
        // std::get on the string form holds because every case builds its body from text.
        const std::string& sent = std::get<std::string>(c.call.body);
        EXPECT_EQ(r.ok, c.ok) << c.call.name << " " << sent;
        EXPECT_EQ(r.body, c.body) << c.call.name << " " << sent;
        // reply_status is 200 exactly when the reply is ok.
        EXPECT_EQ(vr::reply_status(r) == 200, c.ok);
    }
    // A body that is not JSON never reaches the command.
    bool reached = false;
    const vr::Reply bad = call([&](vr::CommandMessage, vr::Responder) { return reached = true; },
                               json_call("echo_json", "{not json"));
    EXPECT_FALSE(reached);
    EXPECT_FALSE(bad.ok);
    EXPECT_FALSE(bad.body.empty());
}

// A raw body read in the form its content type calls for reaches the
// command as the very buffer it was read into; one given as text is copied.
TEST(Channel, RawBodiesKeepTheirBytesAndLowerCasedHeaders) {
    // All 256 byte values, zero included, so any text conversion of the body would change it.
    std::string text(256, '\0');
    for (int i = 0; i < 256; ++i) text[i] = static_cast<char>(i);
    const std::string type = "application/octet-stream; charset=binary";
    // The octet-stream type with parameters selects the byte-vector form.
    vr::CallBody bytes = vr::empty_body_for(type);
    ASSERT_TRUE(std::holds_alternative<std::vector<unsigned char>>(bytes));
    ASSERT_TRUE(vr::append_to_body(bytes, text.data(), text.size()));
    // The buffer's address is kept to show later that the command received this very buffer.
    const char* read_into = vr::body_data(bytes);
    // The first body is the text form and is copied into the message; the second, the byte vector,
    // is moved in.
    vr::CallBody bodies[] = {text, std::move(bytes)};
    for (vr::CallBody& body : bodies) {
        const bool as_read = std::holds_alternative<std::vector<unsigned char>>(body);
        vr::CommandMessage seen;
        const vr::Reply r = call(
            [&](vr::CommandMessage m, vr::Responder respond) {
                seen = std::move(m);
                respond({true, "null"});
                return true;
            },
            {"write_export_frame_bytes", type, std::move(body), {{"Frame-Index", "7"}, {"frames-dir", "%2Ftmp%2F%C3%BC"}}});
        EXPECT_TRUE(r.ok);
        const auto* raw = std::get_if<vr::RawBody>(&seen.payload);
        ASSERT_NE(raw, nullptr);
        EXPECT_EQ(std::string(raw->bytes.begin(), raw->bytes.end()), text);
        if (as_read) {
            // Pointer equality is checked only for the byte-vector form, since the text form is
            // copied.
            EXPECT_EQ(reinterpret_cast<const char*>(raw->bytes.data()), read_into) << "the body was copied";
        }
        EXPECT_EQ(raw->headers.at("frame-index"), "7");
        EXPECT_EQ(raw->headers.at("frames-dir"), "%2Ftmp%2F%C3%BC"); // decoding is the command's
    }
}

TEST(Channel, JsonBodiedFrameCallsKeepTheirHeaders) {
    // With its headers, a frame sent as JSON is refused for its body; the
    // same call without a frames folder for that header.
    const std::map<std::string, std::string> headers = {{"Frames-Dir", "%2Ftmp"}, {"frame-index", "0"}, {"frame-ext", "png"}};
    // With the real dispatcher, the JSON body is refused once the headers pass; "Frames-Dir"
    // counts despite its capitals, and removing it makes the header error come first.
    const vr::Reply json_body = call(&vr::dispatch, {"write_export_frame_bytes", "application/json", "[137,80]", headers});
    EXPECT_EQ(json_body.body, "write_export_frame_bytes expected raw binary body");
    auto without_dir = headers;
    without_dir.erase("Frames-Dir");
    const vr::Reply no_dir = call(&vr::dispatch, {"write_export_frame_bytes", "application/json", "[137,80]", without_dir});
    EXPECT_EQ(no_dir.body, "Missing frames-dir header");
}

TEST(Channel, AnswersOnceFromAnyThread) {
    const vr::Reply r = call(
        [](vr::CommandMessage, vr::Responder respond) {
            // The responder is copied into a detached thread and called twice; the first answer,
            // "1", is the one the caller receives.
            std::thread([respond] {
                respond({true, "1"});
                respond({true, "2"});
            }).detach();
            return true;
        },
        json_call("slow", "{}"));
    EXPECT_EQ(r.body, "1");
}

TEST(MessageFallback, AnswersOkOrErrorObjects) {
    struct Case {
        std::string message;
        nlohmann::json answer;
    };
    // deliver_message takes a whole JSON message with cmd, payload and headers, and answers an
    // object with ok plus either value or error; a missing payload acts as {}, and a missing cmd
    // has its own error.
    const std::vector<Case> cases = {
        {R"({"cmd":"echo_json","payload":{"k":[1,"ü"]},"headers":{}})", {{"ok", true}, {"value", {{"k", {1, "ü"}}}}}},
        {R"({"cmd":"echo_json"})", {{"ok", true}, {"value", nlohmann::json::object()}}},
        {R"({"cmd":"echo_error","payload":{"text":"a \"b\"\nc"}})", {{"ok", false}, {"error", "a \"b\"\nc"}}},
        {R"({"cmd":"nope","payload":{}})", {{"ok", false}, {"error", "Command nope not found"}}},
        // A byte array arrives as JSON here, which raw-body commands refuse.
        {R"({"cmd":"echo_raw","payload":[1,2,3]})", {{"ok", false}, {"error", "echo_raw expected raw binary body"}}},
        {R"({"payload":{}})", {{"ok", false}, {"error", "message without a command name"}}},
    };
    for (const auto& c : cases) {
        std::string answer;
        vr::deliver_message(&vr::echo_dispatch, c.message, [&](std::string a) { answer = std::move(a); });
        ASSERT_FALSE(answer.empty()) << c.message;
        // Answers are compared after parsing, so key order and spacing do not matter.
        EXPECT_EQ(nlohmann::json::parse(answer), c.answer) << c.message;
    }
    std::string answer;
    // Even text that is not JSON gets an answer, with ok false.
    vr::deliver_message(&vr::echo_dispatch, "{broken", [&](std::string a) { answer = std::move(a); });
    EXPECT_EQ(nlohmann::json::parse(answer)["ok"], false);
}

} // namespace
