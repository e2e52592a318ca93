// The size of a call's body: what a declared length says against the limit,
// and how the desktop shell's buffer grows while it reads a body.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "carrier/call_body.hpp"

namespace {

// Either form of a body: a size there is no memory for leaves it as it was,
// and the reader goes on with it.
TEST(CallBody, GrowingPastTheMemoryThereIsFailsAndKeepsTheBody) {
    for (const char* type : {"application/json", "Application/Octet-Stream; x=1"}) {
        vr::CallBody body = vr::empty_body_for(type);
        EXPECT_EQ(std::holds_alternative<std::vector<unsigned char>>(body), std::string(type) != "application/json");
        ASSERT_TRUE(vr::append_to_body(body, "abc", 3)) << type;
        for (std::size_t size : {std::size_t(1) << 62, std::numeric_limits<std::size_t>::max()}) {
            EXPECT_FALSE(vr::resize_body(body, size)) << type << " " << size;
            ASSERT_EQ(vr::body_size(body), 3u) << type;
        }
        ASSERT_TRUE(vr::resize_body(body, 4)) << type;
        vr::body_data(body)[3] = 'd';
        EXPECT_EQ(std::string(vr::body_data(body), vr::body_size(body)), "abcd") << type;
    }
}

TEST(CallBody, ADeclaredLengthPastTheLimitIsRefusedBeforeAnyRead) {
    struct Case {
        std::string value;
        bool over;
    };
    const std::size_t limit = vr::kCallBodyLimit;
    const std::vector<Case> cases{
        {"0", false},
        {"1024", false},
        {std::to_string(limit), false},
        {" " + std::to_string(limit) + "\t", false},
        {std::to_string(limit + 1), true},
        {"00000000000000000000000000001", false},
        {"3000000000", true},                          // past 2 GiB, where a 32-bit size wraps
        {"18446744073709551616", true},                // one past the largest 64-bit number
        {"999999999999999999999999999999999", true},   // longer than any number of its type
        {"", false},
        {"12ab", false}, // not a number: reading the body decides
        {"-1", false},
        {"+5", false},
    };
    for (const Case& c : cases) EXPECT_EQ(vr::declares_more_than(c.value, limit), c.over) << '"' << c.value << '"';
    EXPECT_TRUE(vr::declares_more_than("10", 9));
    EXPECT_TRUE(vr::declares_more_than("5", 0));
    EXPECT_FALSE(vr::declares_more_than("0", 0));
}

TEST(CallBody, TheBufferGrowsByDoublingAndStopsOneBytePastTheLimit) {
    const std::size_t limit = vr::kCallBodyLimit;
    struct Case {
        std::size_t filled;
        std::size_t room;
    };
    const std::vector<Case> cases{
        {0, 64 * 1024},
        {1, 64 * 1024},
        {64 * 1024, 64 * 1024},
        {100 * 1024, 100 * 1024},
        {limit / 2, limit / 2},
        {limit / 2 + 5, limit / 2 - 4}, // up to one byte past the limit, not twice what was read
        {limit - 10, 11},
        {limit, 1}, // room for one byte more: the body is either whole or too large
        {limit + 1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(vr::next_read_room(c.filled, limit), c.room) << c.filled;

    // A body that never ends, read with every read filling its room: the
    // reads never reach past the limit and one byte (which the desktop shell
    // reads aside), and the read that passes the limit is the last.
    std::size_t filled = 0;
    int reads = 0;
    for (std::size_t room; (room = vr::next_read_room(filled, limit)) > 0; filled += room) {
        ASSERT_LE(filled + room, limit + 1);
        ASSERT_LE(filled + room, std::size_t(std::numeric_limits<std::uint32_t>::max()));
        ASSERT_LT(++reads, 100);
    }
    EXPECT_EQ(filled, limit + 1);
}

} // namespace
