/*
 * Runs waiting calls in arrival order, each once every earlier place has been handed on or
 * dropped.
 */
#include "shell/call_order.hpp"

#include <utility>

namespace vr {

void CallOrder::ready(std::uint64_t place, std::function<void()> hand_on) {
    waiting_.emplace(place, std::move(hand_on));
    while (!waiting_.empty() && waiting_.begin()->first == current_) {
        auto next = std::move(waiting_.begin()->second);
        waiting_.erase(waiting_.begin());
        ++current_;
        // A dropped place holds an empty function, so it advances the order without running
        // anything.
        if (next) next();
    }
}

} // namespace vr
