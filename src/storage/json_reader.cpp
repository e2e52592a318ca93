#include "storage/json_reader.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace vr::storage {

namespace {

constexpr int kDepthLimit = 128; // the 128th nested level is refused

struct ParseError {
    std::string reason;
    std::size_t index; // position whose line and column are reported
};

class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {}

    Json document() {
        Json value = value_at_peek();
        if (skip_space()) throw peek_error("trailing characters");
        return value;
    }

    std::string describe(const ParseError& e) const {
        std::size_t line = 1, lineStart = 0;
        for (std::size_t k = 0; k < e.index && k < s_.size(); ++k)
            if (s_[k] == '\n') {
                ++line;
                lineStart = k + 1;
            }
        return e.reason + " at line " + std::to_string(line) + " column " + std::to_string(e.index - lineStart);
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;
    int depth_ = kDepthLimit;

    // An error at the next, unread character (reported 1-based).
    ParseError peek_error(const char* reason) const { return {reason, std::min(s_.size(), i_ + 1)}; }
    // An error just after the characters read so far.
    ParseError error(const char* reason) const { return {reason, i_}; }

    // Skips white space; true when a character follows.
    bool skip_space() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\t' || s_[i_] == '\r')) ++i_;
        return i_ < s_.size();
    }
    char peek() const { return s_[i_]; }

    Json value_at_peek() {
        if (!skip_space()) throw peek_error("EOF while parsing a value");
        char c = peek();
        switch (c) {
        case 'n': ++i_; ident("ull"); return nullptr;
        case 't': ++i_; ident("rue"); return true;
        case 'f': ++i_; ident("alse"); return false;
        case '"': ++i_; return string();
        case '[': return array();
        case '{': return object();
        case '-': ++i_; return number(false);
        default:
            if (c >= '0' && c <= '9') return number(true);
            throw peek_error("expected value");
        }
    }

    void ident(const char* rest) {
        for (const char* p = rest; *p; ++p) {
            if (i_ >= s_.size()) throw error("EOF while parsing a value");
            if (s_[i_++] != *p) throw error("expected ident");
        }
    }

    void enter() {
        if (--depth_ == 0) throw peek_error("recursion limit exceeded");
        ++i_;
    }

    Json array() {
        enter();
        Json out = Json::array();
        bool first = true;
        for (;;) {
            if (!skip_space()) throw peek_error("EOF while parsing a list");
            if (peek() == ']') break;
            if (!first) {
                if (peek() != ',') throw peek_error("expected `,` or `]`");
                ++i_;
                if (!skip_space()) throw peek_error("EOF while parsing a value");
                if (peek() == ']') throw peek_error("trailing comma");
            }
            first = false;
            out.push_back(value_at_peek());
        }
        ++i_;
        ++depth_;
        return out;
    }

    Json object() {
        enter();
        Json out = Json::object();
        bool first = true;
        for (;;) {
            if (!skip_space()) throw peek_error("EOF while parsing an object");
            if (peek() == '}') break;
            if (!first) {
                if (peek() != ',') throw peek_error("expected `,` or `}`");
                ++i_;
                if (!skip_space()) throw peek_error("EOF while parsing a value");
                if (peek() == '}') throw peek_error("trailing comma");
            }
            if (peek() != '"') throw peek_error("key must be a string");
            first = false;
            ++i_;
            std::string key = string();
            if (!skip_space()) throw peek_error("EOF while parsing an object");
            if (peek() != ':') throw peek_error("expected `:`");
            ++i_;
            out[key] = value_at_peek(); // a repeated key keeps its last value
        }
        ++i_;
        ++depth_;
        return out;
    }

    static void append_code_point(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) out.push_back(char(cp));
        else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }

    std::uint16_t hex4() {
        if (s_.size() - i_ < 4) {
            i_ = s_.size();
            throw error("EOF while parsing a string");
        }
        std::uint16_t v = 0;
        bool ok = true;
        for (int k = 0; k < 4; ++k) {
            char c = s_[i_ + k];
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) ok = false;
            v = std::uint16_t((v << 4) | (d & 0xF));
        }
        i_ += 4;
        if (!ok) throw error("invalid escape");
        return v;
    }

    void unicode_escape(std::string& out) {
        std::uint16_t n = hex4();
        if (n >= 0xDC00 && n <= 0xDFFF) throw error("lone leading surrogate in hex escape");
        if (n < 0xD800 || n > 0xDBFF) {
            append_code_point(out, n);
            return;
        }
        for (char expected : {'\\', 'u'}) {
            if (i_ >= s_.size()) throw error("EOF while parsing a string");
            ++i_;
            if (s_[i_ - 1] != expected) throw error("unexpected end of hex escape");
        }
        std::uint16_t n2 = hex4();
        if (n2 < 0xDC00 || n2 > 0xDFFF) throw error("lone leading surrogate in hex escape");
        append_code_point(out, ((std::uint32_t(n - 0xD800) << 10) | std::uint32_t(n2 - 0xDC00)) + 0x10000);
    }

    std::string string() {
        std::string out;
        for (;;) {
            if (i_ >= s_.size()) throw error("EOF while parsing a string");
            unsigned char c = static_cast<unsigned char>(s_[i_++]);
            if (c == '"') return out;
            if (c < 0x20) throw error("control character (\\u0000-\\u001F) found while parsing a string");
            if (c != '\\') {
                out.push_back(char(c));
                continue;
            }
            if (i_ >= s_.size()) throw error("EOF while parsing a string");
            char e = s_[i_++];
            switch (e) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': unicode_escape(out); break;
            default: throw error("invalid escape");
            }
        }
    }

    bool digit_next() const { return i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9'; }

    Json number(bool positive) {
        std::size_t start = positive ? i_ : i_ - 1;
        if (i_ >= s_.size()) throw error("EOF while parsing a value");
        char first = s_[i_++];
        if (first == '0') {
            if (digit_next()) throw peek_error("invalid number");
        } else if (first >= '1' && first <= '9') {
            while (digit_next()) ++i_;
        } else {
            throw error("invalid number");
        }
        bool isFloat = false;
        if (i_ < s_.size() && s_[i_] == '.') {
            isFloat = true;
            ++i_;
            if (!digit_next()) throw peek_error(i_ < s_.size() ? "invalid number" : "EOF while parsing a value");
            while (digit_next()) ++i_;
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            isFloat = true;
            ++i_;
            if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
            if (i_ >= s_.size()) throw error("EOF while parsing a value");
            if (!digit_next()) {
                ++i_;
                throw error("invalid number");
            }
            while (digit_next()) ++i_;
        }
        std::string text(s_.substr(start, i_ - start));
        if (!isFloat) {
            errno = 0;
            if (positive) {
                unsigned long long u = std::strtoull(text.c_str(), nullptr, 10);
                if (errno == 0) return Json(static_cast<std::uint64_t>(u));
            } else {
                long long v = std::strtoll(text.c_str(), nullptr, 10);
                if (errno == 0 && v != 0) return Json(static_cast<std::int64_t>(v));
                if (errno == 0) return Json(-0.0);
            }
        }
        double d = std::strtod(text.c_str(), nullptr);
        if (std::isinf(d)) throw error("number out of range");
        return Json(d);
    }
};

} // namespace

Outcome<Json> parse_json_text(std::string_view text) {
    Reader reader(text);
    try {
        return reader.document();
    } catch (const ParseError& e) {
        return fail(reader.describe(e));
    }
}

} // namespace vr::storage
