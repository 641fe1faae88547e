#pragma once

#include <cstdint>
#include <functional>

namespace vastrel::platform {

// The cooperative yield of a long walk on the user-interface thread. The scan
// calls yield() at fixed points; an implementation lets pending events (clicks,
// timer ticks, repaints) run, or decides cheaply that it is not yet due.
class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void yield() = 0;
    // `hook` runs just before each pass of the event loop (the tree publishes
    // its new rows there); an empty function removes it. A pump that never
    // runs the event loop may ignore it.
    virtual void setBeforePass(std::function<void()> hook) { (void)hook; }
    // Interruptible Search: on, the event loop runs at least every 10 ms of a
    // walk, so that a click is answered at once; off, at least every 50 ms, so
    // that a stop still comes within 50 ms and the walk spends less of its
    // time in the event loop. On until told otherwise. A pump that never runs
    // the event loop may ignore it.
    virtual void setInterruptible(bool on) { (void)on; }

    // While a walk waits for the disk: how long it may wait before the event
    // loop is due, in nanoseconds (0: due now). A pump that never runs the
    // event loop answers a millisecond, so the walk still looks at its stop
    // flag that often.
    virtual std::int64_t nsUntilPass() const { return 1'000'000; }
    // While a walk waits for the disk: runs a pass of the event loop when one
    // is due. It is not one of the walk's yields.
    virtual void passWhileWaiting() {}
};

} // namespace vastrel::platform
