/*
 * Estimates how many bytes texts and data URLs take in a page answer, words the refusals, and
 * keeps a running budget that take and spend draw from.
 */
#include "storage/answer_size.hpp"

#include <string>

namespace vr::storage {

std::uint64_t json_string_answer_size(std::string_view text) {
    // Starts at 2 for the quotes: `a"b` gives 2+1+2+1 = 6.
    std::uint64_t size = 2;
    for (const char c : text) size += kJsonStringBytes[static_cast<unsigned char>(c)];
    return size;
}

// Base64 turns every 3 bytes, rounded up, into 4: 4 bytes give (6/3)*4 + 128 = 136.
std::uint64_t data_url_answer_size(std::uint64_t bytes) { return (bytes + 2) / 3 * 4 + 128; }

std::string answer_too_large_text(std::string_view what) {
    // Shifting by 20 gives whole MB: 512.
    return "The text of " + std::string(what) + " would make an answer larger than " +
           std::to_string(kMaxAnswerBytes >> 20) + " MB, the most that is sent at once";
}

std::string opened_project_too_large_text(std::string_view path) {
    return "The text of the asset " + std::string(path) + " would make the opened project larger than " +
           std::to_string(kMaxAnswerBytes >> 20) + " MB, the most that is opened at once";
}

bool AnswerBudget::take(std::uint64_t bytes) {
    // When the bytes do not fit, nothing is counted, so the caller can refuse this text and go on.
    if (bytes > left) return false;
    left -= bytes;
    return true;
}

} // namespace vr::storage
