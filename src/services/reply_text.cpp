#include "services/reply_text.hpp"

#include "storage/error_text.hpp"
#include "storage/json_reader.hpp"
#include "storage/json_writer.hpp"

namespace vr::services {

std::string utf8_prefix(std::string_view text, std::size_t count) {
    std::size_t i = 0, chars = 0;
    while (i < text.size() && chars < count) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        std::size_t len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
        i = std::min(text.size(), i + len);
        ++chars;
    }
    return std::string(text.substr(0, i));
}

std::string trimmed(std::string_view text) { return std::string(storage::trim_unicode_space(text)); }

std::optional<std::string> nonblank_json_string(const Json& value, const char* name) {
    if (!value.is_object()) return std::nullopt;
    auto it = value.find(name);
    if (it == value.end() || !it->is_string()) return std::nullopt;
    const auto& text = it->get_ref<const std::string&>();
    if (is_blank(text)) return std::nullopt;
    return text;
}

std::optional<std::uint64_t> json_unsigned(const Json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(value.get<std::int64_t>());
    return std::nullopt;
}

std::string json_excerpt(const Json& value) {
    // A character takes at most four bytes.
    std::string written;
    try {
        storage::write_json_within(written, value, kQuotedReplyCharacters * 4, Json::error_handler_t::replace);
    } catch (const storage::AnswerTooLarge&) {
    }
    return reply_excerpt(written);
}

std::string compact_json(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// A reply is at most 100 MB of text; the tree read from it may take 384 MB.
// Real replies take some ten times their text (a 20 MB Overpass reply of roads
// with their geometry builds about 200 MB), while 100 MB of "{}," would build
// 3 GB: with the body, its copies and the answer written from the tree, this
// keeps a reply's whole cost under 1 GB.
constexpr std::uint64_t kReplyJsonBudget = std::uint64_t(384) << 20;

Outcome<Json> parse_reply_json(std::string_view body) { return storage::parse_json_text(body, kReplyJsonBudget); }

} // namespace vr::services
