// Both carriers hand calls to the core in the order their requests arrived,
// whichever body finished arriving first, and from whichever thread.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "carrier/call_order.hpp"

namespace {

struct Case {
    const char* name;
    std::vector<int> ready_order; // places, in the order their bodies complete
    std::vector<int> dropped;     // places whose body could not be read
    std::vector<int> handed_on;   // expected order of the calls reaching the core
};

TEST(CallOrder, CallsReachTheCoreInTheOrderTheyArrived) {
    const std::vector<Case> cases{
        {"in order", {0, 1, 2}, {}, {0, 1, 2}},
        {"a large first body completes last", {1, 2, 0}, {}, {0, 1, 2}},
        {"a later call waits only for earlier ones", {2, 0, 1}, {}, {0, 1, 2}},
        {"an unreadable body lets the next call go", {1, 0, 2}, {0}, {1, 2}},
    };
    for (const Case& c : cases) {
        vr::CallOrder order;
        for (std::size_t i = 0; i < c.ready_order.size(); ++i) order.arrive();
        std::vector<int> seen;
        for (int place : c.ready_order) {
            bool dropped = false;
            for (int d : c.dropped) dropped = dropped || d == place;
            if (dropped) order.drop(place);
            else order.ready(place, [&seen, place] { seen.push_back(place); });
        }
        EXPECT_EQ(seen, c.handed_on) << c.name;
    }
}

TEST(CallOrder, NothingGoesBeforeAnEarlierCallIsReady) {
    vr::CallOrder order;
    const auto first = order.arrive();
    const auto second = order.arrive();
    std::vector<int> seen;
    order.ready(second, [&] { seen.push_back(2); });
    EXPECT_TRUE(seen.empty());
    order.ready(first, [&] { seen.push_back(1); });
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

// Handing a call on can fail (the carrier cannot take it); the calls already
// waiting behind it still go, without waiting for yet another call.
TEST(CallOrder, AHandOnThatThrowsHoldsNoCallAfterIt) {
    vr::CallOrder order;
    const auto first = order.arrive();
    const auto second = order.arrive();
    const auto third = order.arrive();
    std::vector<int> seen;
    order.ready(second, [&] { seen.push_back(2); });
    order.ready(third, [&] { seen.push_back(3); });
    EXPECT_THROW(order.ready(first, [] { throw std::runtime_error("cannot hand on"); }), std::runtime_error);
    EXPECT_EQ(seen, (std::vector<int>{2, 3}));
    const auto fourth = order.arrive();
    order.ready(fourth, [&] { seen.push_back(4); });
    EXPECT_EQ(seen, (std::vector<int>{2, 3, 4}));
}

// The test host's threads: a call ready on one thread waits for an earlier
// call that another thread is still reading, and a dropped call holds nobody up.
TEST(CallOrder, ACallReadyOnAnotherThreadWaitsForEveryEarlierOne) {
    using namespace std::chrono_literals;
    vr::CallOrder order;
    const auto first = order.arrive();
    const auto dropped = order.arrive();
    const auto third = order.arrive();
    std::promise<void> third_handed_on;
    auto handed = third_handed_on.get_future();
    std::thread reader([&] { order.ready(third, [&] { third_handed_on.set_value(); }); });
    reader.join();
    order.drop(dropped);
    EXPECT_EQ(handed.wait_for(100ms), std::future_status::timeout);
    std::thread first_reader([&] { order.ready(first, [] {}); });
    first_reader.join();
    EXPECT_EQ(handed.wait_for(10s), std::future_status::ready);

    std::promise<void> next_handed_on;
    auto next = next_handed_on.get_future();
    order.ready(order.arrive(), [&] { next_handed_on.set_value(); });
    EXPECT_EQ(next.wait_for(10s), std::future_status::ready);
}

} // namespace
