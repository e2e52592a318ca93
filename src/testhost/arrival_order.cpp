/*
 * Numbers each arrival under the mutex and lets a turn go only when current_ reaches its number;
 * turns passed out of order wait in passed_early_ until those before them pass.
 */
#include "testhost/arrival_order.hpp"

namespace vr {

ArrivalOrder::Turn ArrivalOrder::arrive() {
    std::lock_guard lock(mutex_);
    return Turn(*this, next_++);
}

void ArrivalOrder::Turn::wait() const {
    if (!order_) return;
    std::unique_lock lock(order_->mutex_);
    order_->moved_.wait(lock, [&] { return order_->current_ == number_; });
}

void ArrivalOrder::Turn::pass() {
    if (!order_) return;
    ArrivalOrder& order = *order_;
    order_ = nullptr;
    std::lock_guard lock(order.mutex_);
    if (order.current_ != number_) {
        order.passed_early_.insert(number_);
        return;
    }
    ++order.current_;
    while (order.passed_early_.erase(order.current_) > 0) ++order.current_;
    order.moved_.notify_all();
}

} // namespace vr
