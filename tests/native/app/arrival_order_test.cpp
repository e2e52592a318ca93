// Calls handed over in the order they arrived: a later call waits for every
// earlier one, and a call dropped before it was handed over (its body never
// arrived) holds nobody up.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>

#include "testhost/arrival_order.hpp"

namespace vr {
namespace {

using namespace std::chrono_literals;

TEST(ArrivalOrder, ALaterCallWaitsForEveryEarlierOneAndADroppedCallHoldsNobodyUp) {
    ArrivalOrder order;
    ArrivalOrder::Turn first = order.arrive();
    std::optional<ArrivalOrder::Turn> dropped(order.arrive());
    ArrivalOrder::Turn third = order.arrive();

    auto third_handed_over = std::async(std::launch::async, [&] { third.wait(); });
    dropped.reset(); // passed before its turn came
    EXPECT_EQ(third_handed_over.wait_for(100ms), std::future_status::timeout);

    first.wait(); // the first call's turn is at once
    first.pass();
    ASSERT_EQ(third_handed_over.wait_for(10s), std::future_status::ready);
    third.pass();

    ArrivalOrder::Turn next = order.arrive();
    auto next_handed_over = std::async(std::launch::async, [&] { next.wait(); });
    EXPECT_EQ(next_handed_over.wait_for(10s), std::future_status::ready);
}

} // namespace
} // namespace vr
