// Writes JSON values as compact text with sorted keys, as answers carry
// them, straight into the answer (no copy of the whole text on the way) and
// within a limit; or counts the bytes that writing would take.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/records.hpp"

namespace vr::storage {

// A value whose written form would take an answer past its limit.
struct AnswerTooLarge {};

// Appends to `out` piece by piece, through one of the library's writers:
// values, keys, punctuation, and a string's characters as they come. Throws
// AnswerTooLarge, with part appended, as soon as `out` would grow past
// `limit` bytes. A string that is not valid UTF-8 throws the library's error,
// or is written with replacement characters.
class AnswerWriter {
public:
    AnswerWriter(std::string& out, std::uint64_t limit, Json::error_handler_t invalid = Json::error_handler_t::strict);
    ~AnswerWriter();
    AnswerWriter(const AnswerWriter&) = delete;
    AnswerWriter& operator=(const AnswerWriter&) = delete;

    void value(const Json& value);
    // A member's key, written as the library writes it.
    void key(const std::string& key);
    void character(char c);
    // Characters inside a string's quotes, escaped as the library escapes
    // them. `text` is valid UTF-8: a whole string, or a piece of one that
    // ends on a whole character.
    void characters(std::string_view text);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Appends `value` within `limit`, as AnswerWriter does.
void write_json_within(std::string& out, const Json& value, std::uint64_t limit,
                       Json::error_handler_t invalid = Json::error_handler_t::strict);

// The bytes `value` takes written, counted without writing it.
std::uint64_t written_json_size(const Json& value);

} // namespace vr::storage
