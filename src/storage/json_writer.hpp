// Writes JSON values as compact text with sorted keys, as answers carry
// them, straight into the answer (no copy of the whole text on the way) and
// within a limit; or counts the bytes that writing would take.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "app/records.hpp"
#include "storage/answer_size.hpp"

namespace vr::storage {

// A value whose written form would take an answer past its limit.
struct AnswerTooLarge {};

// Hands the characters of `text` to `put(const char*, std::size_t)` escaped
// as a JSON string needs them, in the library's form: a quote, a backslash
// and "\b", "\f", "\n", "\r", "\t" with a backslash, other control
// characters as "\u00xx"; all other bytes, UTF-8 included, as they are.
// Long runs of plain characters go at once, short ones with the escapes
// gathered.
template <class Put>
void put_json_string_characters(std::string_view text, Put&& put) {
    char escaped[4096];
    std::size_t used = 0;
    auto handOver = [&] {
        if (used) put(escaped, used);
        used = 0;
    };
    for (std::size_t k = 0; k < text.size();) {
        const std::size_t run = k;
        while (k < text.size() && kJsonStringBytes[static_cast<unsigned char>(text[k])] == 1) ++k;
        if (k - run > sizeof escaped - used) {
            handOver();
            put(text.data() + run, k - run);
        } else {
            std::memcpy(escaped + used, text.data() + run, k - run);
            used += k - run;
        }
        if (k == text.size()) break;
        // The longest escape, "\u00xx", always fits in what is left.
        if (sizeof escaped - used < 6) handOver();
        const unsigned char c = static_cast<unsigned char>(text[k++]);
        escaped[used++] = '\\';
        switch (c) {
        case '\b': escaped[used++] = 'b'; break;
        case '\f': escaped[used++] = 'f'; break;
        case '\n': escaped[used++] = 'n'; break;
        case '\r': escaped[used++] = 'r'; break;
        case '\t': escaped[used++] = 't'; break;
        case '"': case '\\': escaped[used++] = char(c); break;
        default:
            for (char digit : {'u', '0', '0', "0123456789abcdef"[c >> 4], "0123456789abcdef"[c & 15]})
                escaped[used++] = digit;
        }
    }
    handOver();
}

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
