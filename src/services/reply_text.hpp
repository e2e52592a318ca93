// Small text and JSON helpers shared by the service clients.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/outcome.hpp"
#include "app/records.hpp"

namespace vr::services {

// The first `count` Unicode characters of a UTF-8 text.
std::string utf8_prefix(std::string_view text, std::size_t count);

// How much of a reply a failure text quotes, in characters: enough to tell
// what the service said, never the whole of a large reply.
inline constexpr std::size_t kQuotedReplyCharacters = 600;

// The start of a reply quoted in a failure text: its first
// kQuotedReplyCharacters characters.
inline std::string reply_excerpt(std::string_view text) { return utf8_prefix(text, kQuotedReplyCharacters); }

// The start of a value written as compact JSON (as compact_json writes it),
// without writing the rest.
std::string json_excerpt(const Json& value);

// The text without Unicode white space at either end.
std::string trimmed(std::string_view text);
inline bool is_blank(std::string_view text) { return trimmed(text).empty(); }

// A member that is a string whose trimmed form is not empty, untrimmed; none
// for a missing member, another type, or a value that is no object.
std::optional<std::string> nonblank_json_string(const Json& value, const char* name);

// A JSON whole number that is not negative.
std::optional<std::uint64_t> json_unsigned(const Json& value);

// Compact JSON, keys sorted, invalid UTF-8 in strings replaced.
std::string compact_json(const Json& value);

// Parses a reply body; fails with the reader's description of the fault.
Outcome<Json> parse_reply_json(std::string_view body);

} // namespace vr::services
