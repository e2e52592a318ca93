// Calls handed to the dispatcher in the order they arrived. The test host
// reads each request on one of its threads, and a large body (a project with
// its assets) takes longer to arrive and parse than a small one sent after
// it; without this, the small call would reach the command lane first. A call
// takes its turn when its request head has arrived, before its body is read,
// and waits for the turn just before it is handed over.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

namespace vr {

class ArrivalOrder {
public:
    // One call's place in the order. Passing it (or dropping it, for a call
    // that never reaches the dispatcher) lets the next call go.
    class Turn {
    public:
        Turn(ArrivalOrder& order, std::uint64_t number) : order_(&order), number_(number) {}
        Turn(Turn&& other) noexcept : order_(other.order_), number_(other.number_) { other.order_ = nullptr; }
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        Turn& operator=(Turn&&) = delete;
        ~Turn() { pass(); }

        // Blocks until every call that arrived earlier has been passed.
        void wait() const;
        void pass();

    private:
        ArrivalOrder* order_;
        std::uint64_t number_;
    };

    // The turn of a call whose request has just arrived.
    Turn arrive();

private:
    std::mutex mutex_;
    std::condition_variable moved_;
    std::uint64_t next_ = 0;    // the number the next arrival gets
    std::uint64_t current_ = 0; // the first number not yet passed
    std::set<std::uint64_t> passed_early_;
};

} // namespace vr
