#include "carrier/call_order.hpp"

#include <exception>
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
    // A hand-on that throws does not hold the calls after it: they go on,
    // and the first failure reaches this caller once every ready call has.
    std::exception_ptr failure;
    while (!waiting_.empty() && waiting_.begin()->first == current_) {
        auto next = std::move(waiting_.begin()->second);
        waiting_.erase(waiting_.begin());
        ++current_;
        lock.unlock();
        try {
            if (next) next();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
        next = nullptr;
        lock.lock();
    }
    handing_on_ = false;
    lock.unlock();
    if (failure) std::rethrow_exception(failure);
}

} // namespace vr
