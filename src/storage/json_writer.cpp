#include "storage/json_writer.hpp"

#include <memory>

namespace vr::storage {

namespace {

// The library's writer hands over its text through this, in pieces of up to
// a few hundred bytes.
class BoundedAppend final : public nlohmann::detail::output_adapter_protocol<char> {
public:
    BoundedAppend(std::string& out, std::uint64_t limit) : out_(out), limit_(limit) {}
    void write_character(char c) override {
        if (out_.size() >= limit_) throw AnswerTooLarge{};
        out_.push_back(c);
    }
    void write_characters(const char* s, std::size_t length) override {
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

void write(const Json& value, nlohmann::detail::output_adapter_t<char> to,
           Json::error_handler_t invalid = Json::error_handler_t::strict) {
    nlohmann::detail::serializer<Json> writer(std::move(to), ' ', invalid);
    writer.dump(value, false, false, 0);
}

} // namespace

void write_json_within(std::string& out, const Json& value, std::uint64_t limit, Json::error_handler_t invalid) {
    write(value, std::make_shared<BoundedAppend>(out, limit), invalid);
}

std::uint64_t written_json_size(const Json& value) {
    std::uint64_t bytes = 0;
    write(value, std::make_shared<Count>(bytes));
    return bytes;
}

} // namespace vr::storage
