/*
 * Holds a call body either as JSON text in a string or as bytes in a vector, chosen by content
 * type, so a read fills the buffer the command receives. Resize and append turn allocation
 * failures into false rather than exceptions. The Content-Length check and the read-room rule keep
 * the buffer within the limit plus one byte.
 */
#include "carrier/call_body.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "storage/ascii_case.hpp"

namespace vr {

namespace {

constexpr std::size_t kFirstRead = 64 * 1024;

} // namespace

bool is_raw_body(std::string_view content_type) {
    // Parameters after ';' are cut off before lowercasing. A space before the ';' still makes the
    // type not match.
    const std::string type = storage::ascii_lower(content_type.substr(0, content_type.find(';')));
    return type == "application/octet-stream";
}

CallBody empty_body_for(std::string_view content_type) {
    if (is_raw_body(content_type)) return std::vector<unsigned char>{};
    return std::string{};
}

std::size_t body_size(const CallBody& body) {
    return std::visit([](const auto& bytes) { return bytes.size(); }, body);
}

char* body_data(CallBody& body) {
    return std::visit([](auto& bytes) { return reinterpret_cast<char*>(bytes.data()); }, body);
}

bool resize_body(CallBody& body, std::size_t size) {
    try {
        // Resizing either buffer type can throw bad_alloc or length_error, and catching both
        // reports the failure as false.
        std::visit([size](auto& bytes) { bytes.resize(size); }, body);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

bool append_to_body(CallBody& body, const char* data, std::size_t length) {
    try {
        std::visit(
            [&](auto& bytes) {
                // As the buffer's own bytes, so that they are copied as a block.
                using Byte = typename std::decay_t<decltype(bytes)>::value_type;
                const auto* from = reinterpret_cast<const Byte*>(data);
                bytes.insert(bytes.end(), from, from + length);
            },
            body);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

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
    // With a 512 MiB limit: filled 0 gives 64 KiB, and filled 1 MiB gives another 1 MiB. Filled
    // limit - 10 gives 11, so the buffer tops out at limit + 1 bytes. Filled above the limit gives
    // 0.
    return std::min(std::max(kFirstRead, filled), limit - filled + 1);
}

} // namespace vr
