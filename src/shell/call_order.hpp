// Calls handed to the command core in the order their requests arrived. A
// call's body is read without blocking the main thread, so a large body (a
// project saved with its assets) can still be arriving when a small call sent
// after it is complete; the small call then waits for it. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

namespace vr {

class CallOrder {
public:
    // A place for a call whose request has just arrived.
    std::uint64_t arrive() { return next_++; }

    // The call at `place` is ready: `hand_on` runs now, or once every call
    // that arrived earlier has been handed on or dropped.
    void ready(std::uint64_t place, std::function<void()> hand_on);

    // The call at `place` never reaches the core (its body could not be read).
    void drop(std::uint64_t place) { ready(place, nullptr); }

private:
    std::uint64_t next_ = 0;    // the place the next arrival gets
    std::uint64_t current_ = 0; // the first place not yet handed on
    std::map<std::uint64_t, std::function<void()>> waiting_;
};

} // namespace vr
