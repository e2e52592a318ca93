/*
 * Encodes bytes as standard padded Base64, decodes it strictly, and wraps or unwraps data URLs.
 * The decoder runs every complete quad except the last through a fast loop over a 256-entry table.
 * It then checks the remaining part on its own for padding placement, length and zero unused bits.
 * Errors name the offending byte's value and offset.
 */
#include "storage/base64.hpp"

#include <array>
#include <cstdint>

namespace vr::storage {

namespace {

// The symbol at index i stands for the 6-bit value i.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Its top bit is set, which no valid value 0..63 has, so OR-ing four looked-up values shows at
// once whether any symbol is bad.
constexpr std::uint8_t kInvalid = 0xFF;

// Built at compile time: every byte starts invalid, then each alphabet symbol gets its index.
constexpr std::array<std::uint8_t, 256> make_decode_table() {
    std::array<std::uint8_t, 256> table{};
    for (auto& v : table) v = kInvalid;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
    return table;
}
constexpr auto kDecode = make_decode_table();

std::string invalid_symbol(std::size_t index, unsigned char byte) {
    return "Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(index) + ".";
}

} // namespace

std::string base64_encode(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size(), i = 0;
    std::string out;
    // Reserves the full padded size but sizes only whole triples; for 5 bytes it reserves 8, sizes
    // 4, and the tail pushes the other 4.
    out.reserve((n + 2) / 3 * 4);
    out.resize(n / 3 * 4);
    char* o = out.data();
    for (; i + 3 <= n; i += 3, o += 4) {
        // Packs three bytes into 24 bits, which are then read as four 6-bit indices.
        std::uint32_t v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = kAlphabet[(v >> 6) & 63];
        o[3] = kAlphabet[v & 63];
    }
    // One leftover byte gives two symbols and "==", so "M" encodes as "TQ==".
    if (n - i == 1) {
        std::uint32_t v = p[i] << 16;
        out.push_back(kAlphabet[v >> 18]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out += "==";
    } else if (n - i == 2) {
        std::uint32_t v = (p[i] << 16) | (p[i + 1] << 8);
        out.push_back(kAlphabet[v >> 18]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back('=');
    }
    return out;
}

Outcome<std::string> base64_decode(std::string_view text) {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t len = text.size();
    const std::size_t rem = len % 4;
    // A lone trailing character that is not in the alphabet (a newline, say)
    // is named before the length is blamed.
    if (rem == 1 && in[len - 1] != '=' && kDecode[in[len - 1]] == kInvalid) {
        return fail(invalid_symbol(len - 1, in[len - 1]));
    }
    // Every complete quad but the last one (which may hold padding).
    std::size_t body = len - rem;
    // For a length that is a multiple of four, the last quad is held back for the tail; for 8
    // characters the loop takes 4 and the tail 4, and for 6 the loop takes 4 and the tail 2.
    if (rem == 0 && body >= 4) body -= 4;
    std::string out;
    out.reserve(len / 4 * 3 + 3);
    out.resize(body / 4 * 3);
    char* o = out.data();
    for (std::size_t i = 0; i < body; i += 4, o += 3) {
        std::uint8_t a = kDecode[in[i]], b = kDecode[in[i + 1]], c = kDecode[in[i + 2]], d = kDecode[in[i + 3]];
        // Only on a bad quad are its four symbols rescanned, to report the first bad one's offset.
        if ((a | b | c | d) & 0x80) {
            for (std::size_t k = 0; k < 4; ++k)
                if (kDecode[in[i + k]] == kInvalid) return fail(invalid_symbol(i + k, in[i + k]));
        }
        std::uint32_t v = (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) | (std::uint32_t(c) << 6) | d;
        o[0] = static_cast<char>(v >> 16);
        o[1] = static_cast<char>((v >> 8) & 0xFF);
        o[2] = static_cast<char>(v & 0xFF);
    }
    // The last, possibly padded, part.
    std::uint8_t morsels[4] = {0, 0, 0, 0};
    std::size_t count = 0, padding = 0, firstPad = 0;
    unsigned char lastSymbol = 0;
    for (std::size_t k = 0; body + k < len; ++k) {
        unsigned char b = in[body + k];
        if (b == '=') {
            // Padding in the first two places of the tail can never be valid.
            if (k < 2) return fail(invalid_symbol(body + k, b));
            if (padding == 0) firstPad = k;
            ++padding;
            continue;
        }
        // A symbol after padding is reported at the first "=".
        if (padding > 0) return fail(invalid_symbol(body + firstPad, '='));
        std::uint8_t d = kDecode[b];
        if (d == kInvalid) return fail(invalid_symbol(body + k, b));
        lastSymbol = b;
        morsels[count++] = d;
    }
    // Fewer than two symbols cannot make a byte: for "AAAAA" the tail is one "A", giving "Invalid
    // input length: 5".
    if (len > 0 && count < 2) return fail("Invalid input length: " + std::to_string(body + count));
    // Padding is required: an unpadded "AAAAAA" has a tail of two symbols and no "=", so it fails
    // here.
    if ((padding + count) % 4 != 0) return fail("Invalid padding");
    // Two symbols give 1 byte, three give 2 and four give 3.
    std::size_t tailBytes = count * 6 / 8;
    // Puts the tail's bits at the top of a 32-bit word, so output byte k sits in bits 31-8k down
    // to 24-8k.
    std::uint32_t v = (std::uint32_t(morsels[0]) << 26) | (std::uint32_t(morsels[1]) << 20) |
                      (std::uint32_t(morsels[2]) << 14) | (std::uint32_t(morsels[3]) << 8);
    // Marks the bits below the output bytes, which must all be zero; with 1 byte the mask is
    // 0x00FFFFFF, so "TQ==" gives "M" but "TR==" fails. The tail holds at most 3 bytes, and the
    // test keeps the shift under 32.
    std::uint32_t unused = tailBytes >= 4 ? 0 : (~std::uint32_t(0) >> (tailBytes * 8));
    if ((v & unused) != 0) {
        return fail("Invalid last symbol " + std::to_string(lastSymbol) + ", offset " +
                    std::to_string(body + count - 1) + ".");
    }
    // Takes each tail byte from the top of the word downward.
    for (std::size_t k = 0; k < tailBytes; ++k) out.push_back(static_cast<char>((v >> (24 - 8 * k)) & 0xFF));
    return out;
}

// The media type is inserted as given, without checks.
std::string make_data_url(std::string_view mime, std::string_view bytes) {
    std::string url = "data:";
    url += mime;
    url += ";base64,";
    url += base64_encode(bytes);
    return url;
}

Outcome<std::string> decode_data_url(std::string_view dataUrl, std::string_view noCommaText) {
    // Splits at the first comma and never looks at the header, so only the part after it is
    // decoded.
    auto comma = dataUrl.find(',');
    if (comma == std::string_view::npos) return fail(std::string(noCommaText));
    return base64_decode(dataUrl.substr(comma + 1));
}

} // namespace vr::storage
