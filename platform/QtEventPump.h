#pragma once

#include "platform/EventPump.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace vastrel::platform {

// Monotonic time in nanoseconds, as the event pump reads it. The system's is
// the default; tests pass their own to step time by hand.
class PumpClock {
public:
    virtual ~PumpClock() = default;
    // A cheap reading that may lag by a few milliseconds (the kernel's tick).
    virtual std::int64_t coarseNs() const = 0;
    // An exact reading, taken only around passes of the event loop.
    virtual std::int64_t preciseNs() const = 0;
};

// The real yield of a walk: one pass of Qt's event loop (QCoreApplication::
// processEvents) when it is due, nothing otherwise. A pass costs more than
// listing a directory entry, so yield() only counts its calls and, at every
// fourth, reads a coarse clock; a pass is due once `interval` has passed since
// the end of the last one. With the kernel's clock tick of up to 4 ms the event
// loop thus runs every 4 to 12 ms of walking (for the default 8 ms), well inside
// the 20 ms a window may stay unanswered. QtCore only.
class QtEventPump final : public EventPump {
public:
    static constexpr int CheckEvery = 4; // calls between two clock readings
    static constexpr std::int64_t DefaultIntervalNs = 8'000'000;

    // Uses the system's monotonic clocks.
    explicit QtEventPump(std::int64_t intervalNs = DefaultIntervalNs);
    // Uses `clock`, which must outlive the pump.
    QtEventPump(const PumpClock &clock, std::int64_t intervalNs = DefaultIntervalNs);
    ~QtEventPump() override;

    // Runs a pass of the event loop when one is due; otherwise returns at once.
    // A call made from inside a pass (an event handler that yields) does nothing.
    void yield() override
    {
        if (++m_calls % CheckEvery != 0)
            return;
        if (m_clock->coarseNs() >= m_dueNs)
            passNow();
    }

    // Runs the hook and one pass of the event loop now, whether due or not
    // (nothing when called from inside a pass).
    void passNow();

    // `hook` runs just before each pass (the tree publishes its new rows there);
    // an empty function removes it.
    void setBeforePass(std::function<void()> hook) override { m_beforePass = std::move(hook); }

    // Starts a new measurement: the longest gap is forgotten and the next gap
    // counts from now (call it when a walk starts).
    void restartMeasure();
    // The longest time, in nanoseconds, between the end of one pass and the
    // start of the next (the hook's time included) since restartMeasure().
    std::int64_t maxGapNs() const { return m_maxGapNs; }
    // Passes of the event loop run so far.
    std::int64_t passes() const { return m_passes; }
    // Calls of yield() so far.
    std::int64_t calls() const { return m_calls; }

private:
    class SystemClock;

    std::unique_ptr<PumpClock> m_ownClock;
    const PumpClock *m_clock = nullptr;
    std::int64_t m_intervalNs;
    std::uint64_t m_calls = 0;
    std::int64_t m_dueNs = 0;         // coarse time at which a pass becomes due
    std::int64_t m_lastPassEndNs = 0; // precise
    std::int64_t m_maxGapNs = 0;
    std::int64_t m_passes = 0;
    bool m_inPass = false;
    std::function<void()> m_beforePass;
};

} // namespace vastrel::platform
