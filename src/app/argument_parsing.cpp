// Parsing a call's JSON text, shared by both carriers.
#include <string_view>

#include "app/command_message.hpp"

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

} // namespace

bool parse_arguments(const std::string& text, nlohmann::json& out, std::string& error) {
    if (nests_too_deeply(text)) {
        error = "recursion limit exceeded: the arguments nest more than " + std::to_string(max_nesting) + " levels";
        return false;
    }
    try {
        out = nlohmann::json::parse(text); // a repeated key keeps its last value
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

} // namespace vr
