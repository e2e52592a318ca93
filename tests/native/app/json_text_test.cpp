#include <gtest/gtest.h>

#include "app/json_text.hpp"
#include "call_helpers.hpp"

namespace vr {
namespace {

using testing_support::parsed;

TEST(DescribeUnexpected, NamesEveryKindOfJsonValueAsErrorTextsShowThem) {
    const struct {
        const char* json;
        const char* text;
    } cases[] = {
        {"null", "null"},
        {"true", "boolean `true`"},
        {"false", "boolean `false`"},
        {"7", "integer `7`"},
        {"-1", "integer `-1`"},
        {"18446744073709551615", "integer `18446744073709551615`"},
        {"-9223372036854775808", "integer `-9223372036854775808`"},
        // Beyond 64 bits an integer is read as a float.
        {"18446744073709551616", "floating point `1.8446744073709552e19`"},
        {"30.0", "floating point `30.0`"},
        {"3e1", "floating point `30.0`"},
        {"-0.5", "floating point `-0.5`"},
        {"[1]", "sequence"},
        {"{}", "map"},
        {R"("1")", R"(string "1")"},
        {R"("")", R"(string "")"},
        {R"("say \"hi\" \\ ok")", R"(string "say \"hi\" \\ ok")"},
        {R"("a\tb\rc\nd\u0000e")", R"(string "a\tb\rc\nd\0e")"},
        {R"("bell\u0007 del\u007f c1\u0085 zw\u200b")", R"(string "bell\u{7} del\u{7f} c1\u{85} zw\u{200b}")"},
        {R"("北京 Zürich 'x'")", R"(string "北京 Zürich 'x'")"},
    };
    // Each literal is parsed first, so "3e1" and "30.0" become the same float and both describe as
    // `30.0`.
    for (const auto& c : cases) EXPECT_EQ(describe_unexpected(parsed(c.json)), c.text) << c.json;
}

} // namespace
} // namespace vr
