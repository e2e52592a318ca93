// The one decoder of %XX escapes (local-file addresses, frame headers).
#include <gtest/gtest.h>

#include <string>

#include "storage/percent_decoding.hpp"

namespace vr {
namespace {

TEST(PercentDecoding, DecodesEscapesAndRefusesBrokenOnes) {
    EXPECT_EQ(storage::percent_decode("%2Ftmp%2Fa%20b%C3%BC"), "/tmp/a b\xC3\xBC");
    EXPECT_EQ(storage::percent_decode("/plain/path"), "/plain/path");
    EXPECT_EQ(storage::percent_decode("100%25"), "100%");
    EXPECT_EQ(storage::percent_decode("a%00b"), std::string("a\0b", 3)); // what a NUL means is the caller's matter
    for (const char* bad : {"%", "%2", "%zz", "a%0"}) EXPECT_FALSE(storage::percent_decode(bad)) << bad;
}

} // namespace
} // namespace vr
