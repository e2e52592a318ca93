#include "carrier/call_order.hpp"

#include <utility>

namespace vr {

std::uint64_t CallOrder::arrive() {
    std::lock_guard lock(mutex_);
    return next_++;
}

void CallOrder::ready(std::uint64_t place, std::function<void()> hand_on) {
    std::unique_lock lock(mutex_);
    waiting_.emplace(place, std::move(hand_on));
    if (handing_on_) return; // the thread handing on takes this one in its turn
    handing_on_ = true;
    while (!waiting_.empty() && waiting_.begin()->first == current_) {
        auto next = std::move(waiting_.begin()->second);
        waiting_.erase(waiting_.begin());
        ++current_;
        lock.unlock();
        try {
            if (next) next();
        } catch (...) {
            lock.lock();
            handing_on_ = false; // the calls after it go with the next one ready
            throw;
        }
        lock.lock();
    }
    handing_on_ = false;
}

} // namespace vr
