#include <gtest/gtest.h>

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
