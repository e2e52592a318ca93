#include "storage/answer_size.hpp"

namespace vr::storage {

std::uint64_t json_string_answer_size(std::string_view text) {
    std::uint64_t size = 2 + text.size();
    for (unsigned char c : text) {
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        const bool shortEscape = c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t';
        size += shortEscape ? 1 : 5;
    }
    return size;
}

} // namespace vr::storage
