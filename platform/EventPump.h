#pragma once

namespace vastrel::platform {

// The cooperative yield of a long walk on the user-interface thread. The scan
// calls yield() at fixed points; an implementation lets pending events (clicks,
// timer ticks, repaints) run, or decides cheaply that it is not yet due.
class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void yield() = 0;
};

} // namespace vastrel::platform
