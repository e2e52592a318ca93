#include "storage/json_reader.hpp"

#include "storage/json_memory.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>

namespace vr::storage {

namespace {

constexpr int kDepthLimit = 128; // the 128th nested level is refused

constexpr std::uint64_t kRootCell = 16; // the document's own cell

// What a project file's budget keeps free beside its text and its tree while
// it is read, and beside the tree and the answer while an open writes it
// (the read's buffers, a piece of an asset's text), so that the whole of an
// open stays below 1 GB (10^9 bytes) whatever the file holds.
constexpr std::uint64_t kFileReadReserve = std::uint64_t(96) << 20;

using namespace json_memory;

struct ParseError {
    const char* reason; // no allocation on the way out
    std::size_t index;  // position whose line and column are reported
};

// The value would take more than the budget.
struct OverBudget {
    std::size_t index;
};

class Reader {
public:
    // With `build` false the reader checks the text and counts what its tree
    // would take without building anything.
    Reader(std::string_view text, std::uint64_t budget, bool build) : s_(text), budget_(budget), build_(build) {}

    // Builds the document into `root` in place; a failure part-way leaves
    // what was built so far in `root`, which goes without allocating.
    // `alreadyUsed` is memory counted before the first value (the text, when
    // it is held meanwhile).
    void document(Json& root, std::uint64_t alreadyUsed) {
        used_ = alreadyUsed;
        charge(kRootCell);
        value_into(root);
        if (skip_space()) throw peek_error("trailing characters");
    }

    std::string describe(std::string_view reason, std::size_t index) const {
        std::size_t line = 1, lineStart = 0;
        for (std::size_t k = 0; k < index && k < s_.size(); ++k)
            if (s_[k] == '\n') {
                ++line;
                lineStart = k + 1;
            }
        return std::string(reason) + " at line " + std::to_string(line) + " column " + std::to_string(index - lineStart);
    }

    std::string over_budget_reason() const { return json_memory::over_budget_reason(budget_); }

    // The next, unread character (1-based), for faults raised outside the reader.
    std::size_t position() const { return std::min(s_.size(), i_ + 1); }

private:
    std::string_view s_;
    std::size_t i_ = 0;
    int depth_ = kDepthLimit;
    std::uint64_t budget_;
    std::uint64_t used_ = 0;
    bool build_;

    // An error at the next, unread character (reported 1-based).
    ParseError peek_error(const char* reason) const { return {reason, std::min(s_.size(), i_ + 1)}; }
    // An error just after the characters read so far.
    ParseError error(const char* reason) const { return {reason, i_}; }

    void charge(std::uint64_t bytes) {
        used_ += bytes;
        if (used_ > budget_) throw OverBudget{std::min(s_.size(), i_ + 1)};
    }

    // Skips white space; true when a character follows.
    bool skip_space() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\t' || s_[i_] == '\r')) ++i_;
        return i_ < s_.size();
    }
    char peek() const { return s_[i_]; }

    // `slot` is null when called; it receives the value.
    void value_into(Json& slot) {
        if (!skip_space()) throw peek_error("EOF while parsing a value");
        char c = peek();
        switch (c) {
        case 'n': ++i_; ident("ull"); return;
        case 't': ++i_; ident("rue"); if (build_) slot = true; return;
        case 'f': ++i_; ident("alse"); if (build_) slot = false; return;
        case '"': {
            ++i_;
            const StringSpan span = scan_string();
            charge(kStringBlock + characters_block(span.length));
            if (build_) slot = built_string(span);
            return;
        }
        case '[': return array_into(slot);
        case '{': return object_into(slot);
        case '-': ++i_; number_into(slot, false); return;
        default:
            if (c >= '0' && c <= '9') {
                number_into(slot, true);
                return;
            }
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

    void array_into(Json& slot) {
        enter();
        charge(kArrayBlock);
        Json::array_t* items = nullptr;
        if (build_) {
            slot = Json::array();
            items = &slot.get_ref<Json::array_t&>();
        }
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
            charge(kArrayCell);
            if (items) {
                items->emplace_back();
                value_into(items->back());
            } else {
                Json unused;
                value_into(unused);
            }
        }
        ++i_;
        ++depth_;
    }

    void object_into(Json& slot) {
        enter();
        charge(kObjectBlock);
        Json::object_t* members = nullptr;
        if (build_) {
            slot = Json::object();
            members = &slot.get_ref<Json::object_t&>();
        }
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
            const StringSpan key = scan_string();
            if (!skip_space()) throw peek_error("EOF while parsing an object");
            if (peek() != ':') throw peek_error("expected `:`");
            ++i_;
            charge(kMemberNode + characters_block(key.length));
            if (members) {
                auto [member, fresh] = members->try_emplace(built_string(key));
                if (!fresh) member->second = nullptr; // a repeated key keeps its last value
                value_into(member->second);
            } else {
                Json unused;
                value_into(unused);
            }
        }
        ++i_;
        ++depth_;
    }

    // The UTF-8 bytes of a code point, written to `out`; gives their count.
    static int code_point_bytes(char* out, std::uint32_t cp) {
        if (cp < 0x80) {
            out[0] = char(cp);
            return 1;
        }
        if (cp < 0x800) {
            out[0] = char(0xC0 | (cp >> 6));
            out[1] = char(0x80 | (cp & 0x3F));
            return 2;
        }
        if (cp < 0x10000) {
            out[0] = char(0xE0 | (cp >> 12));
            out[1] = char(0x80 | ((cp >> 6) & 0x3F));
            out[2] = char(0x80 | (cp & 0x3F));
            return 3;
        }
        out[0] = char(0xF0 | (cp >> 18));
        out[1] = char(0x80 | ((cp >> 12) & 0x3F));
        out[2] = char(0x80 | ((cp >> 6) & 0x3F));
        out[3] = char(0x80 | (cp & 0x3F));
        return 4;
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

    // The code point of a "\\u" escape (the "\\u" read) as UTF-8 bytes in
    // `out`; gives their count.
    int unicode_escape(char* out) {
        std::uint16_t n = hex4();
        if (n >= 0xDC00 && n <= 0xDFFF) throw error("lone leading surrogate in hex escape");
        if (n < 0xD800 || n > 0xDBFF) return code_point_bytes(out, n);
        for (char expected : {'\\', 'u'}) {
            if (i_ >= s_.size()) throw error("EOF while parsing a string");
            ++i_;
            if (s_[i_ - 1] != expected) throw error("unexpected end of hex escape");
        }
        std::uint16_t n2 = hex4();
        if (n2 < 0xDC00 || n2 > 0xDFFF) throw error("lone leading surrogate in hex escape");
        return code_point_bytes(out, ((std::uint32_t(n - 0xD800) << 10) | std::uint32_t(n2 - 0xDC00)) + 0x10000);
    }

    // Where a string's characters stand in the text, and how many bytes
    // they take once built (escapes decoded).
    struct StringSpan {
        std::size_t begin; // just after the opening quote
        std::size_t end;   // the closing quote
        std::size_t length;
    };

    // What receives a string's characters: counted while a string is
    // scanned, appended while it is built.
    struct CountCharacters {
        std::size_t length = 0;
        void append(const char*, std::size_t count) { length += count; }
    };
    struct AppendCharacters {
        std::string& out;
        void append(const char* bytes, std::size_t count) { out.append(bytes, count); }
    };

    // Reads the string that starts at the next character (its opening quote
    // read) up to and past its closing quote, handing its characters to
    // `out`: runs of plain characters at once, each escape decoded.
    template <class Characters>
    void read_string(Characters& out) {
        for (;;) {
            const std::size_t run = i_;
            while (i_ < s_.size()) {
                const unsigned char c = static_cast<unsigned char>(s_[i_]);
                if (c == '"' || c == '\\' || c < 0x20) break;
                ++i_;
            }
            if (i_ > run) out.append(s_.data() + run, i_ - run);
            if (i_ >= s_.size()) throw error("EOF while parsing a string");
            const unsigned char c = static_cast<unsigned char>(s_[i_++]);
            if (c == '"') return;
            if (c < 0x20) throw error("control character (\\u0000-\\u001F) found while parsing a string");
            if (i_ >= s_.size()) throw error("EOF while parsing a string");
            char bytes[4];
            int count = 1;
            switch (s_[i_++]) {
            case '"': bytes[0] = '"'; break;
            case '\\': bytes[0] = '\\'; break;
            case '/': bytes[0] = '/'; break;
            case 'b': bytes[0] = '\b'; break;
            case 'f': bytes[0] = '\f'; break;
            case 'n': bytes[0] = '\n'; break;
            case 'r': bytes[0] = '\r'; break;
            case 't': bytes[0] = '\t'; break;
            case 'u': count = unicode_escape(bytes); break;
            default: throw error("invalid escape");
            }
            out.append(bytes, std::size_t(count));
        }
    }

    // Reads past the string that starts at the next character (its opening
    // quote read), checking it and measuring it without building it: what
    // it takes is counted before its characters are allocated, so that a
    // long string past the budget never takes its memory.
    StringSpan scan_string() {
        const std::size_t begin = i_;
        CountCharacters counted;
        read_string(counted);
        return {begin, i_ - 1, counted.length};
    }

    // The characters of a scanned string; exactly as many bytes are reserved
    // as it holds, as `characters_block` counts them.
    std::string built_string(const StringSpan& span) {
        std::string out;
        out.reserve(span.length);
        if (span.end - span.begin == span.length) { // no escapes: the text as it stands
            out.append(s_.data() + span.begin, span.length);
            return out;
        }
        const std::size_t after = i_;
        i_ = span.begin;
        AppendCharacters appended{out};
        read_string(appended);
        i_ = after;
        return out;
    }

    bool digit_next() const { return i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9'; }

    void number_into(Json& slot, bool positive) {
        if (build_) slot = number(positive);
        else number(positive);
    }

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

bool is_over_budget_failure(std::string_view error) { return error.starts_with(json_memory::kOverBudgetStart); }

namespace {

// What the reader counts for a value beyond the cell that holds it.
std::uint64_t contents_memory(const Json& value) {
    if (value.is_string()) return kStringBlock + characters_block(value.get_ref<const std::string&>().size());
    if (value.is_array()) {
        std::uint64_t bytes = kArrayBlock;
        for (const Json& item : value.get_ref<const Json::array_t&>()) bytes += kArrayCell + contents_memory(item);
        return bytes;
    }
    if (value.is_object()) {
        std::uint64_t bytes = kObjectBlock;
        for (const auto& [key, member] : value.get_ref<const Json::object_t&>())
            bytes += kMemberNode + characters_block(key.size()) + contents_memory(member);
        return bytes;
    }
    return 0;
}

Outcome<Json> read_json(std::string_view text, std::uint64_t memoryBudget, bool countText, bool build) {
    Reader reader(text, memoryBudget, build);
    Json root;
    std::string failure;
    try {
        reader.document(root, countText ? text.size() + kFileReadReserve : 0);
        return root;
    } catch (const ParseError& e) {
        failure = reader.describe(e.reason, e.index);
    } catch (const OverBudget& e) {
        failure = reader.describe(reader.over_budget_reason(), e.index);
    } catch (const std::bad_alloc&) {
        root = nullptr; // its memory back before the text is written
        failure = reader.describe("out of memory", reader.position());
    }
    return fail(std::move(failure));
}

} // namespace

std::uint64_t room_beside_file_tree(const Json& tree) {
    const std::uint64_t held = kFileReadReserve + kRootCell + contents_memory(tree);
    return kFileJsonBudget - std::min(kFileJsonBudget, held);
}

Outcome<Json> parse_json_text(std::string_view text, std::uint64_t memoryBudget) {
    return read_json(text, memoryBudget, false, true);
}

Outcome<Json> parse_json_file_text(std::string_view text) { return read_json(text, kFileJsonBudget, true, true); }

Outcome<Unit> check_json_file_text(std::string_view text) {
    auto checked = read_json(text, kFileJsonBudget, true, false);
    if (!checked) return fail(checked.error());
    return Unit{};
}

} // namespace vr::storage
