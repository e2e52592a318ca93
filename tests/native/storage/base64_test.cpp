/*
 * Tests of base64 and data URLs: the encoder pads its output to a multiple of four characters, and
 * the decoder takes only the standard alphabet with canonical padding, naming the first bad symbol
 * by its byte value and offset. A data URL's payload is everything after its first comma.
 */
#include <gtest/gtest.h>

#include "storage/base64.hpp"

using namespace vr::storage;

TEST(Base64, RoundTripsEveryTailLength) {
    std::string bytes;
    // 300 lengths cover every remainder modulo three many times; because 37 is odd, the bytes
    // i*37+11 of the first 256 rounds take every byte value.
    for (int i = 0; i < 300; ++i) {
        auto encoded = base64_encode(bytes);
        EXPECT_EQ(encoded.size() % 4, 0u);
        auto decoded = base64_decode(encoded);
        ASSERT_TRUE(decoded.ok()) << encoded << ": " << decoded.error();
        EXPECT_EQ(decoded.value(), bytes);
        // The byte is appended after the check, so the first round checks the empty input.
        bytes.push_back(static_cast<char>(i * 37 + 11));
    }
    EXPECT_EQ(base64_encode("Man"), "TWFu");
    EXPECT_EQ(base64_encode("Ma"), "TWE=");
    EXPECT_EQ(base64_encode("M"), "TQ==");
    EXPECT_EQ(base64_encode("\xFB\xFF"), "+/8=");
}

TEST(Base64, RefusesWithTheDecoderText) {
    struct Case { std::string in, error; };
    const Case cases[] = {
        {"TW-u", "Invalid symbol 45, offset 2."},       // URL-safe alphabet
        {"TWFu_w==", "Invalid symbol 95, offset 4."},
        {"TW Fu", "Invalid symbol 32, offset 2."},      // white space
        {"TWFu\n", "Invalid symbol 10, offset 4."},     // a trailing newline
        {"TQ=A", "Invalid symbol 61, offset 2."},       // data after padding
        {"T===", "Invalid symbol 61, offset 1."},
        {"TWE=TWFu", "Invalid symbol 61, offset 3."},   // padding in the middle
        {"TWFuT", "Invalid input length: 5"},
        {"TQ", "Invalid padding"},                      // missing padding
        {"TWE", "Invalid padding"},
        {"TQ=", "Invalid padding"},                     // non-canonical padding
        {"TR==", "Invalid last symbol 82, offset 1."},  // unused bits set
        {"TWF=", "Invalid last symbol 70, offset 2."},
    };
    for (const auto& c : cases) {
        auto r = base64_decode(c.in);
        ASSERT_FALSE(r.ok()) << c.in;
        EXPECT_EQ(r.error(), c.error) << c.in;
    }
    EXPECT_TRUE(base64_decode("").ok());
}

TEST(DataUrl, PayloadAfterTheFirstComma) {
    EXPECT_EQ(make_data_url("image/png", "M"), "data:image/png;base64,TQ==");
    // The part before the comma is not checked, so "data:whatever," still decodes.
    EXPECT_EQ(decode_data_url("data:whatever,TWFu", "no comma").value(), "Man");
    EXPECT_EQ(decode_data_url("data:audio/mpeg;base64,TWFu", "no comma").value(), "Man");
    auto noComma = decode_data_url("data:image/png;base64", "Invalid thumbnail data URL");
    ASSERT_FALSE(noComma.ok());
    EXPECT_EQ(noComma.error(), "Invalid thumbnail data URL");
    // Only the first comma splits; the second stays in the payload and fails as symbol 44 at
    // offset 2.
    auto secondComma = decode_data_url("data:x;base64,TW,Fu", "no comma");
    ASSERT_FALSE(secondComma.ok());
    EXPECT_EQ(secondComma.error(), "Invalid symbol 44, offset 2.");
}
