#include "carrier/call_body.hpp"

#include <algorithm>

namespace vr {

namespace {

constexpr std::size_t kFirstRead = 64 * 1024;

} // namespace

bool declares_more_than(std::string_view content_length, std::size_t limit) {
    while (!content_length.empty() && (content_length.front() == ' ' || content_length.front() == '\t'))
        content_length.remove_prefix(1);
    while (!content_length.empty() && (content_length.back() == ' ' || content_length.back() == '\t'))
        content_length.remove_suffix(1);
    if (content_length.empty()) return false;
    std::size_t value = 0;
    for (char c : content_length) {
        if (c < '0' || c > '9') return false;
        const std::size_t digit = std::size_t(c - '0');
        // Stops at the first digit that takes it past the limit, before the
        // number can outgrow its type.
        if (digit > limit || value > (limit - digit) / 10) return true;
        value = value * 10 + digit;
    }
    return false;
}

std::size_t next_read_room(std::size_t filled, std::size_t limit) {
    if (filled > limit) return 0;
    return std::min(std::max(kFirstRead, filled), limit - filled + 1);
}

} // namespace vr
