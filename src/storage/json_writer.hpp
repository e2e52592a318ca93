// Writes JSON values as compact text with sorted keys, as answers carry
// them, straight into the answer (no copy of the whole text on the way) and
// within a limit; or counts the bytes that writing would take.
#pragma once

#include <cstdint>
#include <string>

#include "app/records.hpp"

namespace vr::storage {

// A value whose written form would take an answer past its limit.
struct AnswerTooLarge {};

// Appends `value`; throws AnswerTooLarge, with part of it appended, as soon
// as `out` would grow past `limit` bytes. A string that is not valid UTF-8
// throws the library's error, or is written with replacement characters.
void write_json_within(std::string& out, const Json& value, std::uint64_t limit,
                       Json::error_handler_t invalid = Json::error_handler_t::strict);

// The bytes `value` takes written, counted without writing it.
std::uint64_t written_json_size(const Json& value);

} // namespace vr::storage
