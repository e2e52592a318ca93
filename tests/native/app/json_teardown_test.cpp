// A JSON tree is destroyed without allocating, whatever its shape: each case
// is built in a child whose address space is then capped at what it already
// maps, and destroyed there. The library's own way (every descendant moved
// onto a new vector first) needs a block as large as the widest array, which
// the cap refuses, inside a destructor: the child would abort.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "address_space.hpp"
#include "app/records.hpp"

namespace vr {
namespace {

Json wide_array() {
    Json items = Json::array();
    for (int k = 0; k < 2000000; ++k) items.push_back(k);
    return items;
}

Json members_of_arrays() {
    Json object = Json::object();
    for (int k = 0; k < 20000; ++k) object["m" + std::to_string(k)] = Json::array({1, "two", Json::object({{"x", 3.5}}), Json::array()});
    return object;
}

// Nesting far deeper than any parser here allows: destroying it must not
// recurse.
Json deep_nesting() {
    Json root = Json::array();
    Json* at = &root;
    for (int k = 0; k < 300000; ++k) {
        at->push_back(k % 2 ? Json::array() : Json::object());
        at->push_back(k); // a leaf beside each level
        at = &(*at)[0];
        if (at->is_object()) {
            (*at)["next"] = Json::array();
            at = &(*at)["next"];
        }
    }
    return root;
}

struct Shape {
    const char* name;
    std::function<Json()> build;
};

const Shape shapes[] = {
    {"a wide array of numbers", wide_array},
    {"an object of arrays and objects", members_of_arrays},
    {"deep nesting", deep_nesting},
    {"an array of wide arrays", [] { return Json::array({wide_array(), members_of_arrays(), "end"}); }},
};

TEST(JsonTeardown, TreesOfEveryShapeGoWithoutAllocating) {
    for (const Shape& shape : shapes) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto tree = std::make_unique<Json>(shape.build());
            const std::uint64_t used = test::mapped_bytes();
            struct rlimit cap{used, used};
            if (used == 0 || setrlimit(RLIMIT_AS, &cap) != 0) _exit(3);
            tree.reset();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << shape.name << ": the child ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << shape.name;
    }
}

// And it goes whole: what the trees held (megabytes each) is given back, but
// for the few bytes the test's own bookkeeping keeps.
TEST(JsonTeardown, EveryNodeIsFreed) {
    for (const Shape& shape : shapes) {
        const auto before = mallinfo2();
        { Json tree = shape.build(); }
        const auto after = mallinfo2();
        EXPECT_LT(after.uordblks + after.hblkhd, before.uordblks + before.hblkhd + 65536) << shape.name;
    }
}

} // namespace
} // namespace vr
