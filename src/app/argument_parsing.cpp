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

// The parser reads "-0" as the integer 0 and loses its sign. A caller's
// "-0" is a negative zero, a floating-point value (an unsigned field refuses
// it as "floating point `-0.0`"), so each such number outside strings is
// written "-0.0" before parsing. Other texts are left as they are.
std::string with_negative_zeros_as_floats(const std::string& text) {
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
    if (copied == 0) return text;
    out.append(text, copied, std::string::npos);
    return out;
}

} // namespace

bool parse_arguments(const std::string& text, nlohmann::json& out, std::string& error) {
    if (nests_too_deeply(text)) {
        error = "recursion limit exceeded: the arguments nest more than " + std::to_string(max_nesting) + " levels";
        return false;
    }
    try {
        out = nlohmann::json::parse(with_negative_zeros_as_floats(text)); // a repeated key keeps its last value
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

} // namespace vr
