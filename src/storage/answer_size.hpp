// How large a command's answer to the page grows: texts travel as JSON
// strings, where a quote or a backslash takes two bytes and a control
// character up to six ("\u0000"), so a file's text can answer as six times
// its size.
#pragma once

#include <cstdint>
#include <string_view>

namespace vr::storage {

// The most one command that hands files' texts to the page answers at once:
// a project opened with its vector assets, one text file. It matches the
// largest file read whole, so any single text of ordinary characters fits,
// while the answer, the texts it is written from and the copy the carrier
// sends stay within a few times that.
inline constexpr std::uint64_t kMaxAnswerBytes = std::uint64_t(512) << 20;

// The bytes `text` takes in an answer as a JSON string, quotes included.
std::uint64_t json_string_answer_size(std::string_view text);

} // namespace vr::storage
