// Reading the five headers and the raw body of a frame call.
#include <gtest/gtest.h>

#include "app/raw_frames.hpp"
#include "call_helpers.hpp"

namespace vr {
namespace {

using Headers = std::map<std::string, std::string>;

// Holds the three headers every frame call must carry, all valid; session-id and streaming are
// left out, so each case below changes one header of a copy and any failure traces to that change.
const Headers base = {{"frames-dir", "/tmp/frames"}, {"frame-index", "3"}, {"frame-ext", "png"}};

// Takes the headers by value, so base is never altered; a value sets or replaces the header and
// nullopt removes it, and nesting two calls changes two headers at once.
Headers with(Headers headers, const std::string& name, const std::optional<std::string>& value) {
    if (value) headers[name] = *value;
    else headers.erase(name);
    return headers;
}

// Builds a raw-body message for the frame command and calls read_frame_call directly, without any
// dispatcher, so only header parsing and body handling are exercised; the default body is three
// non-empty bytes.
Outcome<exporting::FrameBytes> read(const Headers& headers, std::vector<unsigned char> bytes = {9, 8, 7}) {
    CommandMessage message{"write_export_frame_bytes", RawBody{std::move(bytes), headers}, {}};
    return read_frame_call(message);
}

// The cases pin how frame-index parses: percent escapes are decoded before parsing ("%2B7" gives
// 7, "%207" gives " 7" and fails), one leading plus and any leading zeros are accepted, and the
// value must fit 32 bits (4294967295 passes, 4294967296 overflows). "5000000000x" reports overflow
// rather than a bad digit, because the first ten digits already exceed the range before the x is
// reached; "-0" fails, so plus is the only sign taken.
TEST(RawFrames, FrameIndexValues) {
    const struct {
        const char* value;
        std::optional<std::uint32_t> index;
        const char* error;
    } cases[] = {
        {"0", 0, ""},
        {"+7", 7, ""},
        {"007", 7, ""},
        {"%2B7", 7, ""}, // "+7" as the interface encodes it
        {"4294967295", 4294967295u, ""},
        {"0000000000004294967295", 4294967295u, ""},
        {"4294967296", {}, "Invalid frame-index header: number too large to fit in target type"},
        {"99999999999999999999999", {}, "Invalid frame-index header: number too large to fit in target type"},
        {"-0", {}, "Invalid frame-index header: invalid digit found in string"},
        {" 7", {}, "Invalid frame-index header: invalid digit found in string"},
        {"7 ", {}, "Invalid frame-index header: invalid digit found in string"},
        {"%207", {}, "Invalid frame-index header: invalid digit found in string"},
        {"1e3", {}, "Invalid frame-index header: invalid digit found in string"},
        {"+", {}, "Invalid frame-index header: invalid digit found in string"},
        {"-", {}, "Invalid frame-index header: invalid digit found in string"},
        {"++1", {}, "Invalid frame-index header: invalid digit found in string"},
        {"5000000000x", {}, "Invalid frame-index header: number too large to fit in target type"},
        {"x5000000000", {}, "Invalid frame-index header: invalid digit found in string"},
        {"", {}, "Invalid frame-index header: cannot parse integer from empty string"},
        {"\x7f", {}, "Invalid frame-index header: failed to convert header to a str"},
    };
    for (const auto& c : cases) {
        auto frame = read(with(base, "frame-index", std::string(c.value)));
        if (c.index) {
            // Asserting stops the case before value() is read from a failed outcome; the streamed
            // text names the case that broke.
            ASSERT_TRUE(frame.ok()) << c.value << ": " << frame.error();
            EXPECT_EQ(frame.value().frameIndex, *c.index) << c.value;
        } else {
            ASSERT_FALSE(frame.ok()) << c.value;
            EXPECT_EQ(frame.error(), c.error) << c.value;
        }
    }
}

// Streaming is true only for "1" or "true" in any letter case, after decoding ("%31" counts as
// "1"); padded, empty, non-text or absent values give false rather than an error, since every case
// asserts the call succeeds.
TEST(RawFrames, StreamingAndSessionIdValues) {
    const struct {
        std::optional<std::string> value;
        bool streaming;
    } flags[] = {{"1", true},   {"true", true},  {"TRUE", true},  {"tRuE", true}, {"%31", true}, {"0", false},
                 {"false", false}, {"yes", false}, {" 1", false}, {"1 ", false}, {" true", false}, {"", false},
                 {"1\x80", false}, {std::nullopt, false}};
    for (const auto& f : flags) {
        auto frame = read(with(base, "streaming", f.value));
        ASSERT_TRUE(frame.ok()) << frame.error();
        EXPECT_EQ(frame.value().streaming, f.streaming) << f.value.value_or("(absent)");
    }

    // A readable session-id is kept as sent, and an empty one stays an empty string rather than
    // absent; an undecodable escape or non-text byte gives nullopt without failing the call.
    const struct {
        std::optional<std::string> value;
        std::optional<std::string> session;
    } sessions[] = {{"s-17", "s-17"}, {"", ""}, {"a\x7f", std::nullopt}, {"%zz", std::nullopt}, {std::nullopt, std::nullopt}};
    for (const auto& s : sessions) {
        auto frame = read(with(base, "session-id", s.value));
        ASSERT_TRUE(frame.ok()) << frame.error();
        EXPECT_EQ(frame.value().sessionId, s.session) << s.value.value_or("(absent)");
    }
}

// frames-dir is checked before frame-index, so a missing directory is reported even when the index
// is also bad; a header is reported missing before its content is judged, and a raw non-ASCII byte
// in a header is refused where an escape carrying it would be accepted.
TEST(RawFrames, RequiredHeadersInTheirCheckingOrder) {
    const struct {
        Headers headers;
        const char* error;
    } cases[] = {
        {with(base, "frames-dir", std::nullopt), "Missing frames-dir header"},
        {with(with(base, "frames-dir", std::nullopt), "frame-index", "x"), "Missing frames-dir header"},
        {with(base, "frames-dir", "/tmp/\xe7\x94\xa8"), "Invalid frames-dir header: failed to convert header to a str"},
        {with(with(base, "frames-dir", "/a"), "streaming", "1"), nullptr},
        {with(base, "frame-index", std::nullopt), "Missing frame-index header"},
        {with(base, "frame-ext", std::nullopt), "Missing frame-ext header"},
        {with(base, "frame-ext", "p\x01g"), "Invalid frame-ext header: failed to convert header to a str"},
        // Malformed escapes and escapes that decode to something that is not text.
        {with(base, "frames-dir", "/tmp/100%"), "Invalid frames-dir header: failed to convert header to a str"},
        {with(base, "frames-dir", "/tmp/%G1"), "Invalid frames-dir header: failed to convert header to a str"},
        {with(base, "frames-dir", "/tmp/%ff"), "Invalid frames-dir header: failed to convert header to a str"},
        {with(base, "frame-ext", "%E7%94"), "Invalid frame-ext header: failed to convert header to a str"},
    };
    for (const auto& c : cases) {
        auto frame = read(c.headers);
        // A null error marks a case that must succeed; continue skips the error comparison for it.
        if (!c.error) {
            EXPECT_TRUE(frame.ok()) << frame.error();
            continue;
        }
        ASSERT_FALSE(frame.ok()) << c.error;
        EXPECT_EQ(frame.error(), c.error);
    }
}

// The frames-dir arrives fully percent-encoded; %20 becomes a space and %25 a literal percent, the
// upper-case extension passes untouched, an unknown header is ignored, and an empty body is
// accepted at this layer.
TEST(RawFrames, ValuesHandedToTheWriter) {
    // A frames folder under a Chinese user name, as the interface sends it.
    auto frame = read({{"frames-dir", "%2Fhome%2F%E7%8E%8B%E8%8A%B3%2Fexports%2Fframes%20a%25b"},
                       {"frame-index", "12"},
                       {"frame-ext", "PNG"},
                       {"session-id", "export-1700000000"},
                       {"streaming", "1"},
                       {"x-other", "ignored"}},
                      {});
    ASSERT_TRUE(frame.ok()) << frame.error();
    EXPECT_EQ(frame.value().framesDir, "/home/王芳/exports/frames a%b");
    EXPECT_EQ(frame.value().frameIndex, 12u);
    EXPECT_EQ(frame.value().frameExtension, "PNG"); // the writer refuses it, not the transport
    EXPECT_EQ(frame.value().sessionId, "export-1700000000");
    EXPECT_TRUE(frame.value().streaming);
    EXPECT_TRUE(frame.value().bytes.empty());

    // Header names are matched regardless of case, an empty frames-dir is accepted here, an absent
    // session-id stays nullopt and the body bytes arrive unchanged.
    auto plain = read({{"Frames-Dir", ""}, {"FRAME-INDEX", "0"}, {"frame-ext", "jpg"}}, {1, 2, 3});
    ASSERT_TRUE(plain.ok()) << plain.error();
    EXPECT_EQ(plain.value().framesDir, "");
    EXPECT_FALSE(plain.value().sessionId.has_value());
    EXPECT_EQ(plain.value().bytes, (std::vector<unsigned char>{1, 2, 3}));
}

// Goes through the full call path: a JSON body is refused for this raw-body command, but headers
// are validated first, so a missing frames-dir wins over the body fault, and a raw body with an
// empty index gives the same parse error as a direct read.
TEST(RawFrames, JsonBodyThroughTheMessageFallback) {
    using testing_support::call;
    const Json numbers = Json::parse("[137,80,78,71]");
    const Reply json_body = call(CommandMessage{"write_export_frame_bytes", numbers, base});
    EXPECT_FALSE(json_body.ok);
    EXPECT_EQ(json_body.body, "write_export_frame_bytes expected raw binary body");
    // A header fault is reported first.
    const Reply no_dir = call(CommandMessage{"write_export_frame_bytes", numbers, with(base, "frames-dir", std::nullopt)});
    EXPECT_EQ(no_dir.body, "Missing frames-dir header");
    const Reply raw_no_index = call(CommandMessage{"write_export_frame_bytes", RawBody{{1}, with(base, "frame-index", "")}, {}});
    EXPECT_EQ(raw_no_index.body, "Invalid frame-index header: cannot parse integer from empty string");
}

} // namespace
} // namespace vr
