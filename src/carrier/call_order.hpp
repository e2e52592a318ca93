// Calls handed to the command core in the order their requests arrived.
// Both carriers read a call's body before handing it over (the desktop shell
// without blocking the window's thread, the test host on one of its threads),
// so a large body (a project saved with its assets) can still be arriving
// when a small call sent after it is complete; the small call then waits for
// it. A call takes its place when its request arrives, before its body is
// read. Safe from any thread; whichever thread completes the next place hands
// on every call that is ready in order.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace vr {

class CallOrder {
public:
    // A place for a call whose request has just arrived.
    std::uint64_t arrive();

    // The call at `place` is ready: `hand_on` runs now, or once every call
    // that arrived earlier has been handed on or dropped. It must not wait
    // for another call. A hand-on that throws holds no call after it: the
    // ready ones are still handed on, then the first exception reaches the
    // caller of `ready` that ran it.
    void ready(std::uint64_t place, std::function<void()> hand_on);

    // The call at `place` never reaches the core (its body could not be read).
    void drop(std::uint64_t place) { ready(place, nullptr); }

private:
    std::mutex mutex_;
    std::uint64_t next_ = 0;    // the place the next arrival gets
    std::uint64_t current_ = 0; // the first place not yet handed on
    bool handing_on_ = false;   // a thread is handing calls on
    std::map<std::uint64_t, std::function<void()>> waiting_;
};

} // namespace vr
