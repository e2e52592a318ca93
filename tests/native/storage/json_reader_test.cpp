#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "address_space.hpp"
#include "storage/json_reader.hpp"

using namespace vr::storage;
using vr::Json;

TEST(JsonReader, ReadsValuesAndKeepsTheLastOfRepeatedKeys) {
    auto doc = parse_json_text(" \t\r\n{\"a\": [1, -2, 3.5, -0, 18446744073709551615, 1e2, true, false, null],"
                               " \"s\": \"\\u00e9\\ud83d\\ude00\\/\\n\", \"k\": 1, \"k\": 2} \n");
    ASSERT_TRUE(doc.ok()) << doc.error();
    const Json& v = doc.value();
    EXPECT_EQ(v["k"], 2);
    EXPECT_EQ(v["s"], "\xC3\xA9\xF0\x9F\x98\x80/\n");
    EXPECT_TRUE(v["a"][0].is_number_unsigned());
    EXPECT_TRUE(v["a"][1].is_number_integer());
    EXPECT_TRUE(v["a"][2].is_number_float());
    EXPECT_TRUE(v["a"][3].is_number_float()); // -0 is a float, as negative zero
    EXPECT_EQ(v["a"][4].get<std::uint64_t>(), 18446744073709551615ull);
    EXPECT_EQ(v["a"][5].get<double>(), 100.0);
}

TEST(JsonReader, NestingLimit) {
    std::string deep127 = std::string(127, '[') + std::string(127, ']');
    EXPECT_TRUE(parse_json_text(deep127).ok());
    std::string deep128 = std::string(128, '[') + std::string(128, ']');
    auto r = parse_json_text(deep128);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "recursion limit exceeded at line 1 column 128");
}

TEST(JsonReader, ErrorsNameTheReasonAndPlace) {
    struct Case { std::string text, error; };
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"{}\n{}", "trailing characters at line 2 column 1"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        {"{\"a", "EOF while parsing a string at line 1 column 3"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"[tru]", "expected ident at line 1 column 5"},
        {"[+1]", "expected value at line 1 column 2"},
        {"\"\\x\"", "invalid escape at line 1 column 3"},
        {"\"\\u12G4\"", "invalid escape at line 1 column 7"},
        {"[01]", "invalid number at line 1 column 3"},
        {"[1.]", "invalid number at line 1 column 4"},
        {"[1e+]", "invalid number at line 1 column 5"},
        {"[-x]", "invalid number at line 1 column 3"},
        {"1e400", "number out of range at line 1 column 5"},
        {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"\\ud800x\"", "unexpected end of hex escape at line 1 column 8"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"{\n  \"a\": nul\n}", "expected ident at line 3 column 0"}, // the line break was read
    };
    for (const auto& c : cases) {
        auto r = parse_json_text(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
}

namespace {

std::string repeated(const std::string& head, const std::string& item, std::size_t count, const std::string& tail) {
    std::string text = head;
    text.reserve(head.size() + count * (item.size() + 1) + tail.size());
    for (std::size_t k = 0; k < count; ++k) (text += k ? "," : "") += item;
    return text + tail;
}

} // namespace

// The budget is a ceiling on what the tree really takes: for each shape the
// reader's estimate is at least what the allocator handed out (the reader
// refuses a budget one byte short of it), and not far above it.
TEST(JsonReader, TheMemoryBudgetBoundsWhatTheTreeTakes) {
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"empty objects", repeated("{\"results\":[", "{}", 200000, "]}")},
        {"empty arrays", repeated("[", "[]", 200000, "]")},
        {"numbers and literals", repeated("[", "1.5,-2,true,null", 100000, "]")},
        {"short strings", repeated("[", "\"abc\"", 200000, "]")},
        {"long strings", repeated("[", "\"" + std::string(40, 'x') + "\"", 100000, "]")},
        {"members with long keys", repeated("[", "{\"a key longer than fifteen\":0,\"b\":{}}", 50000, "]")},
        {"points of a road", repeated("{\"geometry\":[", "{\"lat\":46.1234567,\"lon\":7.1234567}", 100000, "]}")},
    };
    for (const auto& c : cases) {
        // Large blocks come straight from the system (mapped), small ones
        // from the heap: both count.
        auto in_use = [] {
            const auto info = mallinfo2();
            return info.uordblks + info.hblkhd;
        };
        std::size_t actual = 0;
        {
            const std::size_t before = in_use();
            auto doc = parse_json_text(c.text, std::uint64_t(1) << 40);
            ASSERT_TRUE(doc.ok()) << c.what << ": " << doc.error();
            actual = in_use() - before;
        }
        auto short_of = parse_json_text(c.text, actual - 1);
        ASSERT_FALSE(short_of.ok()) << c.what << ": the estimate is below the " << actual << " bytes taken";
        EXPECT_TRUE(short_of.error().starts_with("value needs more than ")) << short_of.error();
        EXPECT_TRUE(parse_json_text(c.text, actual * 2).ok()) << c.what << ": the estimate is over twice the " << actual << " bytes";
    }
    auto refused = parse_json_text(repeated("[", "{}", 100000, "]"), std::uint64_t(1) << 20);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "value needs more than 1 MB of memory at line 1 column 32768");
}

// Running out of memory while reading is a failure like any other: the
// half-built tree goes without the allocations its destructor would make.
// Run in a child whose address space is capped a little above what it uses.
TEST(JsonReader, RunningOutOfMemoryFailsTheReadNotTheProgram) {
    const std::string text = repeated("[", "{}", 8000000, "]"); // 24 MB of text, some 770 MB of tree
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!vr::test::cap_address_space_above_use(std::uint64_t(256) << 20)) _exit(3);
        auto doc = parse_json_text(text, std::uint64_t(1) << 40);
        const bool failed = !doc.ok() && doc.error().starts_with("out of memory at line 1 column ");
        // Still able to allocate and read afterwards.
        const bool reads = parse_json_text(repeated("[", "{}", 1000, "]")).ok();
        _exit(failed && reads ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A string is measured before its characters are built: one past the budget
// is refused without taking their memory, and the check that builds nothing
// takes none for it either. Run in a child whose address space is capped
// below the string's size; the read that builds then agrees with the check.
TEST(JsonReader, AStringIsCountedBeforeItsCharactersAreBuilt) {
    const std::string text = "[\"" + std::string(std::size_t(48) << 20, 's') + "\"]";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!vr::test::cap_address_space_above_use(std::uint64_t(16) << 20)) _exit(3);
        auto refused = parse_json_text(text, std::uint64_t(32) << 20);
        if (refused.ok() ||
            refused.error() != "value needs more than 32 MB of memory at line 1 column " + std::to_string(text.size()))
            _exit(1);
        _exit(check_json_file_text(text).ok() ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    const char* fault[] = {"", "the string was built before the budget refused it", "the check built the string",
                           "the address space could not be capped"};
    EXPECT_EQ(WEXITSTATUS(status), 0) << fault[std::min(WEXITSTATUS(status), 3)];
    EXPECT_TRUE(parse_json_file_text(text).ok());
}
