/*
 * Adapts nlohmann's internal serializer to two outputs: a caller's string capped at a byte limit,
 * or a byte counter. AnswerWriter keeps one serializer and its BoundedAppend in a heap State. Its
 * value, key, character and characters calls therefore all append through the same limit check.
 * The first piece that would pass the limit throws AnswerTooLarge and leaves the earlier pieces
 * appended. written_json_size runs the same serializer over Count, so it gives the number of bytes
 * a write would append.
 */
#include "storage/json_writer.hpp"

namespace vr::storage {

namespace {

// The library's writer hands over its text through this, in pieces of up to
// a few hundred bytes.
class BoundedAppend final : public nlohmann::detail::output_adapter_protocol<char> {
public:
    BoundedAppend(std::string& out, std::uint64_t limit) : out_(out), limit_(limit) {}
    void write_character(char c) override {
        // Throwing once the size reaches the limit keeps `out` at `limit` bytes at most.
        if (out_.size() >= limit_) throw AnswerTooLarge{};
        out_.push_back(c);
    }
    void write_characters(const char* s, std::size_t length) override {
        // Testing `length > limit` first keeps `limit - length` from wrapping. With limit 10, size
        // 8 and length 3, 8 > 7 throws, and none of the three bytes are appended.
        if (length > limit_ || out_.size() > limit_ - length) throw AnswerTooLarge{};
        out_.append(s, length);
    }

private:
    std::string& out_;
    std::uint64_t limit_;
};

class Count final : public nlohmann::detail::output_adapter_protocol<char> {
public:
    explicit Count(std::uint64_t& bytes) : bytes_(bytes) {}
    void write_character(char) override { ++bytes_; }
    void write_characters(const char*, std::size_t length) override { bytes_ += length; }

private:
    std::uint64_t& bytes_;
};

using Serializer = nlohmann::detail::serializer<Json>;

} // namespace

struct AnswerWriter::State {
    std::shared_ptr<BoundedAppend> to;
    Serializer writer;
    // key() reuses this string value, so its capacity carries from key to key. Dumping it quotes
    // and escapes the key as the library does.
    Json key = Json::string_t(); // each key in turn, its room kept
};

AnswerWriter::AnswerWriter(std::string& out, std::uint64_t limit, Json::error_handler_t invalid) {
    auto to = std::make_shared<BoundedAppend>(out, limit);
    state_ = std::unique_ptr<State>(new State{to, Serializer(to, ' ', invalid)});
}

AnswerWriter::~AnswerWriter() = default;

// No pretty printing and no ASCII escaping, so UTF-8 passes through unchanged.
void AnswerWriter::value(const Json& value) { state_->writer.dump(value, false, false, 0); }

void AnswerWriter::key(const std::string& key) {
    state_->key.get_ref<std::string&>().assign(key);
    state_->writer.dump(state_->key, false, false, 0);
}

void AnswerWriter::character(char c) { state_->to->write_character(c); }

void AnswerWriter::characters(std::string_view text) {
    put_json_string_characters(text, [&](const char* bytes, std::size_t count) { state_->to->write_characters(bytes, count); });
}

void write_json_within(std::string& out, const Json& value, std::uint64_t limit, Json::error_handler_t invalid) {
    AnswerWriter(out, limit, invalid).value(value);
}

std::uint64_t written_json_size(const Json& value) {
    std::uint64_t bytes = 0;
    Serializer(std::make_shared<Count>(bytes), ' ').dump(value, false, false, 0);
    return bytes;
}

} // namespace vr::storage
