// How large a command's answer to the page grows: texts travel as JSON
// strings, where a quote or a backslash takes two bytes and a control
// character up to six ("\u0000"), so a file's text can answer as six times
// its size.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vr::storage {

// The most one command that hands files' texts to the page answers at once:
// a project opened with its vector assets, one text file. It matches the
// largest file read whole, so any single text of ordinary characters fits,
// while the answer, the texts it is written from and the copy the carrier
// sends stay within a few times that.
inline constexpr std::uint64_t kMaxAnswerBytes = std::uint64_t(512) << 20;

// The bytes one byte of a text takes inside a JSON string in an answer: a
// quote, a backslash and the control characters with a short escape ("\n")
// take two, the other control characters six ("\u0000"), any other byte one.
inline constexpr auto kJsonStringBytes = [] {
    std::array<std::uint8_t, 256> bytes{};
    for (int c = 0; c < 256; ++c) {
        const bool shortEscape = c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t';
        bytes[std::size_t(c)] = shortEscape ? 2 : c < 0x20 ? 6 : 1;
    }
    return bytes;
}();

// The bytes `text` takes in an answer as a JSON string, quotes included.
std::uint64_t json_string_answer_size(std::string_view text);

// The bytes a data URL of `bytes` bytes takes in an answer: its base64 text
// with room for the quotes and its header.
std::uint64_t data_url_answer_size(std::uint64_t bytes);

// The refusal of a text of `what` (a path) that would take an answer past
// the budget.
std::string answer_too_large_text(std::string_view what);

// The refusal of an asset's text (`path`, or the asset's name) that would
// take an opened project's answer past the budget.
std::string opened_project_too_large_text(std::string_view path);

// What is left of one answer's budget as it gathers the texts of several files.
struct AnswerBudget {
    std::uint64_t left = kMaxAnswerBytes;
    // Counts `bytes` when they fit; false, counting nothing, when they do not.
    bool take(std::uint64_t bytes);
    // Counts `bytes` the answer holds in any case (the document itself).
    void spend(std::uint64_t bytes) { left -= bytes < left ? bytes : left; }
};

} // namespace vr::storage
