/*
 * Turns a write_export_frame_bytes call into a FrameBytes value. Each header is looked up by name,
 * required to be visible ASCII, percent-decoded and then required to be valid UTF-8. The frames
 * folder, index and extension must pass this, and the folder and extension are also refused if
 * they hold a NUL. The session id and streaming flag tolerate absence or bad text. Headers are
 * read in a fixed order and the first failure ends the call with its message. Only after every
 * header has passed are the raw body's bytes moved into the result.
 */
#include "app/raw_frames.hpp"

#include <algorithm>
#include <cstdint>

#include "storage/ascii_case.hpp"
#include "storage/error_text.hpp"
#include "storage/path_guard.hpp"
#include "storage/percent_decoding.hpp"

namespace vr {

namespace {

using Headers = std::map<std::string, std::string>;

const std::string* find_header(const Headers& headers, std::string_view name) {
    auto it = headers.find(std::string(name));
    if (it != headers.end()) return &it->second;
    // The fallback scan lowercases only the stored key, so it matches only when the name asked for
    // is itself lower case.
    for (const auto& [key, value] : headers) // carriers lower-case names; accept any case anyway
        if (storage::ascii_lower(key) == name) return &value;
    return nullptr;
}

bool visible_text(std::string_view value) {
    // Only tab and 0x20–0x7E pass, so any non-ASCII character must arrive percent-encoded.
    return std::all_of(value.begin(), value.end(), [](unsigned char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

// The header's text: visible, then decoded. None when absent; the error text
// of the required-header rule when not convertible.
struct HeaderText {
    bool present = false;
    std::optional<std::string> text; // none: not visible text or bad escape
};

HeaderText header_text(const Headers& headers, std::string_view name) {
    const std::string* raw = find_header(headers, name);
    if (!raw) return {};
    // Present but unreadable: present is set and text stays empty, which required_header turns
    // into the "failed to convert" error.
    if (!visible_text(*raw)) return {true, std::nullopt};
    auto decoded = storage::percent_decode(*raw);
    // The decoded bytes must also be valid UTF-8, so an escape such as %FF that decodes to a bare
    // byte is treated like a bad escape.
    if (decoded && !storage::is_valid_utf8(*decoded)) decoded.reset();
    return {true, std::move(decoded)};
}

Outcome<std::string> required_header(const Headers& headers, std::string_view name) {
    auto h = header_text(headers, name);
    if (!h.present) return fail("Missing " + std::string(name) + " header");
    if (!h.text) return fail("Invalid " + std::string(name) + " header: failed to convert header to a str");
    return std::move(*h.text);
}

// A required header whose decoded text becomes a path or part of one.
Outcome<std::string> path_header(const Headers& headers, std::string_view name) {
    auto text = required_header(headers, name);
    // A missing or unconvertible header passes its error through unchanged.
    if (!text) return text;
    const std::string quoted = "`" + std::string(name) + "`";
    if (auto fault = storage::nul_in_path(text.value(), quoted))
        return fail("Invalid " + std::string(name) + " header: " + *fault);
    return text;
}

Outcome<std::uint32_t> parse_frame_index(std::string_view text) {
    const std::string prefix = "Invalid frame-index header: ";
    if (text.empty()) return fail(prefix + "cannot parse integer from empty string");
    // "+7" becomes "7". A lone "+" is kept, so the loop reports it as an invalid digit.
    if (text.size() > 1 && text.front() == '+') text.remove_prefix(1); // "+" alone is a bad digit
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return fail(prefix + "invalid digit found in string");
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // The check runs after every digit, so value never exceeds 10 × 4294967295 + 9 and the
        // uint64 cannot wrap. For "4294967296" it fails on the last digit.
        if (value > 4294967295u) return fail(prefix + "number too large to fit in target type");
    }
    return static_cast<std::uint32_t>(value);
}

bool streaming_flag(std::optional<std::string> text) {
    if (!text) return false;
    // Only "1" or "true" in any letter case count as true; "0", "yes" and an unreadable header all
    // give false.
    return *text == "1" || storage::ascii_lower(*text) == "true";
}

} // namespace

Outcome<exporting::FrameBytes> read_frame_call(CommandMessage& message) {
    auto* raw = std::get_if<RawBody>(&message.payload);
    // Headers come from the raw body when there is one, otherwise from the message, so header
    // errors are reported even for a call without a raw body.
    const Headers& headers = raw ? raw->headers : message.headers;

    exporting::FrameBytes frame;
    auto frames_dir = path_header(headers, "frames-dir");
    if (!frames_dir) return Error{frames_dir.error()};
    frame.framesDir = std::move(frames_dir.value());

    auto index_text = required_header(headers, "frame-index");
    if (!index_text) return Error{index_text.error()};
    auto index = parse_frame_index(index_text.value());
    if (!index) return Error{index.error()};
    frame.frameIndex = index.value();

    auto ext = path_header(headers, "frame-ext");
    if (!ext) return Error{ext.error()};
    frame.frameExtension = std::move(ext.value());

    // An absent or unreadable session-id both become none, never an error.
    frame.sessionId = header_text(headers, "session-id").text; // unreadable = absent
    frame.streaming = streaming_flag(header_text(headers, "streaming").text);

    // The body check comes last, so a non-raw call with a bad header gets the header's error, not
    // this one.
    if (!raw) return fail("write_export_frame_bytes expected raw binary body");
    frame.bytes = std::move(raw->bytes);
    return frame;
}

} // namespace vr
