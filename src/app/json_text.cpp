#include "app/json_text.hpp"

#include <charconv>
#include <cstdint>

#include "storage/number_text.hpp"

namespace vr {

namespace {

// Decodes one UTF-8 sequence starting at text[i]; the input is valid UTF-8
// (JSON texts are checked by the parser), anything else is taken byte-wise.
char32_t next_code_point(std::string_view text, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    // The length comes from the lead byte alone, e.g. 0xC3 >> 5 == 0x6 gives 2 and 0xE2 >> 4 ==
    // 0xE gives 3. A stray continuation byte such as 0x80 gives 1.
    int len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 1;
    // A multi-byte sequence cut off by the end of the text is taken as its single lead byte, so
    // the loop below never reads past text.size().
    if (i + len > text.size()) len = 1;
    char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    // Each continuation byte adds six bits, e.g. C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += len;
    return cp;
}

// Characters shown as escapes: controls and the invisible format characters.
bool printable(char32_t cp) {
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return false;
    if (cp == 0xAD || cp == 0x34F || cp == 0x61C || cp == 0x180E) return false;
    if ((cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) ||
        (cp >= 0x2060 && cp <= 0x206F))
        return false;
    if (cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB)) return false;
    if ((cp >= 0xE000 && cp <= 0xF8FF) || cp >= 0xF0000) return false; // private use
    // The low 16 bits are FFFE or FFFF, which catches the last two code points of every plane,
    // e.g. 0xFFFE or 0x1FFFF.
    if ((cp & 0xFFFE) == 0xFFFE) return false;                          // noncharacters
    return true;
}

} // namespace

std::string quoted_text(std::string_view text) {
    std::string out = "\"";
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        const char32_t cp = next_code_point(text, i);
        switch (cp) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\t': out += "\\t"; continue;
        case '\r': out += "\\r"; continue;
        case '\n': out += "\\n"; continue;
        case 0: out += "\\0"; continue;
        default: break;
        }
        if (printable(cp)) {
            // The sequence's original bytes are copied, not re-encoded, so a lone byte such as
            // 0xFF, taken byte-wise as code point 0xFF, is copied through unchanged.
            out.append(text.substr(start, i - start));
        } else {
            char hex[16];
            auto r = std::to_chars(hex, hex + sizeof hex, static_cast<std::uint32_t>(cp), 16);
            out += "\\u{" + std::string(hex, r.ptr) + "}";
        }
    }
    out += '"';
    return out;
}

std::string describe_unexpected(const nlohmann::json& value) {
    using T = nlohmann::json::value_t;
    switch (value.type()) {
    case T::null: return "null";
    case T::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case T::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    // The JSON library keeps non-negative integers as number_unsigned, so values above the int64
    // range keep their exact digits.
    case T::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case T::number_float: return "floating point `" + storage::float_text(value.get<double>()) + "`";
    case T::string: return "string " + quoted_text(value.get_ref<const std::string&>());
    case T::array: return "sequence";
    case T::object: return "map";
    default: return "unknown";
    }
}

} // namespace vr
