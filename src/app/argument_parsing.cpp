// Parsing a call's JSON text, shared by both carriers.
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "app/command_message.hpp"
#include "storage/json_memory.hpp"
#include "storage/json_reader.hpp"

namespace vr {

namespace {

// Deeper nesting is refused before parsing: every later step (copying,
// writing) walks values recursively.
constexpr int max_nesting = 128;

bool nests_too_deeply(std::string_view text) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_nesting) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// The parser reads "-0" as the integer 0 and loses its sign. A caller's
// "-0" is a negative zero, a floating-point value (an unsigned field refuses
// it as "floating point `-0.0`"), so each such number outside strings is
// written "-0.0" before parsing; nothing when the text has none.
std::optional<std::string> with_negative_zeros_as_floats(const std::string& text) {
    std::string out;
    bool in_string = false;
    std::size_t copied = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
            continue;
        }
        if (c != '-' || i + 1 >= text.size() || text[i + 1] != '0') continue;
        if (i > 0 && (text[i - 1] == 'e' || text[i - 1] == 'E')) continue; // an exponent's sign
        const char next = i + 2 < text.size() ? text[i + 2] : ' ';
        if ((next >= '0' && next <= '9') || next == '.' || next == 'e' || next == 'E') continue;
        out.append(text, copied, i + 2 - copied);
        out += ".0";
        copied = i + 2;
    }
    if (copied == 0) return std::nullopt;
    out.append(text, copied, std::string::npos);
    return out;
}

// The arguments' tree would take more than the budget.
struct ArgumentsOverBudget {};

// Builds the tree as the library's own reader does, counting what it takes
// with the figures the project file reader uses, and stops past the budget:
// a call's text may build a tree many times its size ("{}," is three bytes of
// text and some 100 bytes of tree). The library calls these members by name,
// so they stand in for the reader's own.
class BudgetedTree : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
    using Base = nlohmann::detail::json_sax_dom_parser<nlohmann::json>;

public:
    BudgetedTree(nlohmann::json& root, std::uint64_t used, std::uint64_t budget)
        : Base(root), used_(used), budget_(budget) {}

    bool null() { return element() && Base::null(); }
    bool boolean(bool value) { return element() && Base::boolean(value); }
    bool number_integer(number_integer_t value) { return element() && Base::number_integer(value); }
    bool number_unsigned(number_unsigned_t value) { return element() && Base::number_unsigned(value); }
    bool number_float(number_float_t value, const string_t& text) { return element() && Base::number_float(value, text); }
    bool string(string_t& value) {
        element();
        charge(storage::json_memory::kStringBlock + storage::json_memory::characters_block(value.size()));
        return Base::string(value);
    }
    bool start_object(std::size_t length) {
        element();
        charge(storage::json_memory::kObjectBlock);
        containers_.push_back(false);
        return Base::start_object(length);
    }
    bool key(string_t& name) {
        charge(storage::json_memory::kMemberNode + storage::json_memory::characters_block(name.size()));
        return Base::key(name);
    }
    bool end_object() {
        containers_.pop_back();
        return Base::end_object();
    }
    bool start_array(std::size_t length) {
        element();
        charge(storage::json_memory::kArrayBlock);
        containers_.push_back(true);
        return Base::start_array(length);
    }
    bool end_array() {
        containers_.pop_back();
        return Base::end_array();
    }

private:
    std::uint64_t used_;
    std::uint64_t budget_;
    std::vector<bool> containers_; // true for an array

    void charge(std::uint64_t bytes) {
        used_ += bytes;
        if (used_ > budget_) throw ArgumentsOverBudget{};
    }
    // A value inside an array takes a cell of it.
    bool element() {
        if (!containers_.empty() && containers_.back()) charge(storage::json_memory::kArrayCell);
        return true;
    }
};

} // namespace

bool parse_arguments(const std::string& text, nlohmann::json& out, std::string& error) {
    if (nests_too_deeply(text)) {
        error = "recursion limit exceeded: the arguments nest more than " + std::to_string(max_nesting) + " levels";
        return false;
    }
    try {
        // The text is held while the tree is built, so it counts too, as it
        // does when a project file is read.
        const auto prepared = with_negative_zeros_as_floats(text);
        const std::uint64_t held = text.size() + (prepared ? prepared->size() : 0);
        // A repeated key keeps its last value.
        nlohmann::json tree;
        BudgetedTree reader(tree, held, storage::kFileJsonBudget);
        nlohmann::json::sax_parse(prepared ? *prepared : text, &reader);
        out = std::move(tree);
        return true;
    } catch (const ArgumentsOverBudget&) {
        out = nullptr;
        error = "The call's arguments are too large to read: " +
                storage::json_memory::over_budget_reason(storage::kFileJsonBudget);
        return false;
    } catch (const std::bad_alloc&) {
        out = nullptr;
        error = kArgumentsOutOfMemoryText;
        return false;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

} // namespace vr
