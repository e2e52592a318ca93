/*
 * Turns error codes and paths into text the interface can show. It checks and repairs UTF-8, trims
 * and splits on Unicode white space, and takes paths apart by their bytes with "/" as the only
 * separator. A single UTF-8 sequence reader serves both the validity check and the lossy
 * conversion. The path helpers share one trimming of trailing slashes, so "a/b/" and "a/b" give
 * the same answers.
 */
#include "storage/error_text.hpp"

#include <cstring>

namespace fs = std::filesystem;

namespace vr::storage {

std::string error_to_string(const std::error_code& ec) {
    return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}

// The generic category gives the portable message for an errno value.
std::string errno_to_string(int err) { return error_to_string(std::error_code(err, std::generic_category())); }

namespace {

// Length of the valid UTF-8 sequence at text[i], or 0 with `bad` set to the
// length of the maximal invalid part to replace.
std::size_t utf8_sequence(std::string_view text, std::size_t i, std::size_t& bad) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b0 = byte(i);
    bad = 1;
    // An ASCII byte is a whole sequence by itself.
    if (b0 < 0x80) return 1;
    std::size_t need;
    // These bounds hold only for the second byte. The lead-byte cases narrow them so that overlong
    // forms, surrogates and values above the Unicode maximum are refused, as standard UTF-8
    // requires.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) need = 1;
    else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else return 0;
    for (std::size_t k = 1; k <= need; ++k) {
        // When the text ends mid-sequence, `bad` keeps the count of valid bytes read so far, so
        // the cut tail is replaced as a single part.
        if (i + k >= text.size()) return 0;
        unsigned char b = byte(i + k);
        unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        if (b < l || b > h) return 0;
        // Each accepted continuation byte widens the invalid part. For E2 82 41, the 41 fails at
        // k=2, so `bad` is 2: one replacement, and the scan resumes at 41.
        bad = k + 1;
    }
    return need + 1;
}

} // namespace

bool is_valid_utf8(std::string_view text) {
    for (std::size_t i = 0, bad = 0; i < text.size();) {
        // Runs of ASCII are passed over at once: most texts are mostly ASCII.
        while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
        if (i == text.size()) break;
        // `bad` is unused here; the reader needs it only for repair.
        std::size_t n = utf8_sequence(text, i, bad);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0, bad = 0; i < bytes.size();) {
        std::size_t n = utf8_sequence(bytes, i, bad);
        if (n == 0) {
            // One replacement for the whole maximal invalid part, then the scan skips exactly that
            // many bytes.
            out += "\xEF\xBF\xBD";
            i += bad;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

namespace {
// Length of the white-space character ending (back) or starting (front) the text, or 0.
std::size_t space_at(std::string_view t, bool back) {
    static constexpr std::string_view kSpaces[] = {
        " ", "\t", "\n", "\v", "\f", "\r", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80",
        "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84",
        "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
        "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
        "\xE3\x80\x80"};
    // No entry is a prefix of another, because single-byte entries are ASCII and the others start
    // with a non-ASCII byte, so the first match is the only one.
    for (auto s : kSpaces)
        if (back ? t.ends_with(s) : t.starts_with(s)) return s.size();
    return 0;
}
} // namespace

std::string_view trim_unicode_space(std::string_view text) {
    while (std::size_t n = space_at(text, false)) text.remove_prefix(n);
    while (std::size_t n = space_at(text, true)) text.remove_suffix(n);
    return text;
}

std::vector<std::string_view> split_unicode_space(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0, i = 0;
    while (i < text.size()) {
        std::size_t n = space_at(text.substr(i), false);
        if (n == 0) {
            ++i;
            continue;
        }
        // Runs of spaces give i == start, so no empty piece is pushed: "a  b" gives "a" and "b".
        if (i > start) pieces.push_back(text.substr(start, i - start));
        i += n;
        start = i;
    }
    if (i > start) pieces.push_back(text.substr(start, i - start));
    return pieces;
}

namespace {
// The path's text without trailing separators ("/" stays "/").
std::string_view trimmed(const std::string& s) {
    std::string_view v(s);
    while (v.size() > 1 && v.back() == '/') v.remove_suffix(1);
    return v;
}

std::optional<std::string_view> last_component(const std::string& native) {
    std::string_view v = trimmed(native);
    if (v.empty() || v == "/") return std::nullopt;
    auto slash = v.rfind('/');
    std::string_view name = slash == std::string_view::npos ? v : v.substr(slash + 1);
    // "." and ".." name no file, so they have no component to give.
    if (name == ".." || name == ".") return std::nullopt;
    return name;
}

// (stem, extension) of a file name; a name whose only dot leads has no extension.
std::pair<std::string_view, std::optional<std::string_view>> split_at_dot(std::string_view name) {
    auto dot = name.rfind('.');
    // ".profile" has no extension, and "a.tar.gz" gives ("a.tar", "gz"). "a." gives an empty
    // extension that is present.
    if (dot == std::string_view::npos || dot == 0) return {name, std::nullopt};
    return {name.substr(0, dot), name.substr(dot + 1)};
}
} // namespace

std::optional<fs::path> parent_folder(const fs::path& p) {
    std::string_view v = trimmed(p.native());
    if (v.empty() || v == "/") return std::nullopt;
    auto slash = v.rfind('/');
    // A bare name lies in the current folder, which is given as the empty path.
    if (slash == std::string_view::npos) return fs::path();
    std::string_view parent = v.substr(0, slash);
    while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
    // "/a" leaves an empty parent, which is the root. "//a" stops at "/" in the loop above.
    if (parent.empty()) return fs::path("/");
    return fs::path(std::string(parent));
}

std::optional<std::string> file_name_text(const fs::path& p) {
    auto name = last_component(p.native());
    if (!name || !is_valid_utf8(*name)) return std::nullopt;
    return std::string(*name);
}

std::optional<std::string> file_stem_text(const fs::path& p) {
    auto name = last_component(p.native());
    if (!name) return std::nullopt;
    auto stem = split_at_dot(*name).first;
    // Only the stem is checked, so "név.tx" passes as long as its stem is valid UTF-8.
    if (!is_valid_utf8(stem)) return std::nullopt;
    return std::string(stem);
}

std::optional<std::string> file_extension(const fs::path& p) {
    auto name = last_component(p.native());
    if (!name) return std::nullopt;
    auto ext = split_at_dot(*name).second;
    if (!ext) return std::nullopt;
    return std::string(*ext);
}

} // namespace vr::storage
