// Reads JSON text strictly: one value with optional white space around it, at
// most 127 levels of nesting, the last of repeated keys kept. A failure gives
// "{reason} at line {line} column {column}".
//
// What a value may build is bounded too: while reading, the reader adds up an
// estimate of the memory each value takes once built (the value's own cell,
// its heap block, a member's map node, a string's characters) and stops with
// "value needs more than {N} MB of memory" past the caller's budget. A small
// text can otherwise build a large tree: "{}," is three bytes of text and some
// 96 bytes of tree. A string is measured before its characters are built, so
// that a long one past the budget is refused without taking its memory. A
// failure tears the half-built tree down without allocating, so running out
// of memory meanwhile is a failure like any other ("out of memory"), not the
// end of the program.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/outcome.hpp"
#include "app/records.hpp"

namespace vr::storage {

// Project files: their tree, with their text while it is read and with the
// answer of an open once the text is given back, may take 1 GB. A project's
// keyframes, clips and drawn shapes build some ten times their text, and a
// project file holds its pictures and vector data only as paths to files
// beside it, so a real project stays far below this; a file of 50 MB of "{},"
// does not.
inline constexpr std::uint64_t kFileJsonBudget = std::uint64_t(1024) << 20;

Outcome<Json> parse_json_text(std::string_view text, std::uint64_t memoryBudget = kFileJsonBudget);

// A project file's text, read while the text itself is held: the text counts
// against the budget with the tree, and some room is kept beside them for
// the rest of the open, so that all of it stays below 1 GB.
Outcome<Json> parse_json_file_text(std::string_view text);

// Whether `parse_json_file_text` would read the text, found without building
// anything: the same failure text, or nothing.
Outcome<Unit> check_json_file_text(std::string_view text);

// What an open may still build once a project file's text is given back
// (the answer, and what it adds to the tree): the file's budget less the
// tree `tree`, counted as the reader counts it while building it, and less
// the room kept beside them. A tree is read with at most 127 levels.
std::uint64_t room_beside_file_tree(const Json& tree);

// Whether a failure of parse_json_text was the memory budget's.
bool is_over_budget_failure(std::string_view error);

} // namespace vr::storage
