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
    virtual std::int64_t nowNs() const = 0;
};

// The real yield of a walk: one pass of Qt's event loop (QCoreApplication::
// processEvents) when it is due, nothing otherwise. A pass costs more than
// listing a directory entry, so yield() only counts its calls and, at every
// eighth, reads the monotonic clock (some 30 ns; the kernel's coarse clock
// would be cheaper, but it lags by up to 7 ms on a virtual machine).
//
// A pass is due early enough that the gap from the end of one pass to the
// start of the next, the hook's time included, stays within the longest gap
// Interruptible Search allows (10 ms on, 50 ms off): the wait is that gap less
// the time the hook is likely to take and a reserve of a quarter for the
// walk's steps between two readings and a busy processor. QtCore only.
class QtEventPump final : public EventPump {
public:
    static constexpr int CheckEvery = 8; // calls between two clock readings
    static constexpr std::int64_t InterruptibleGapNs = 10'000'000;
    static constexpr std::int64_t PlainGapNs = 50'000'000;
    // The share of the longest gap kept in reserve (a quarter: 2.5 ms of 10,
    // 12.5 of 50), for the walk's steps between two clock readings and a busy
    // processor: while worker threads read the disk, the walk's thread may
    // wait a scheduler tick or two for a processor.
    static constexpr std::int64_t SlackShare = 4;

    // Uses the system's monotonic clocks.
    QtEventPump();
    // Uses `clock`, which must outlive the pump.
    explicit QtEventPump(const PumpClock &clock);
    ~QtEventPump() override;

    // Runs a pass of the event loop when one is due; otherwise returns at once.
    // A call made from inside a pass (an event handler that yields) does nothing.
    void yield() override
    {
        if (++m_calls % CheckEvery != 0)
            return;
        if (m_clock->nowNs() >= m_dueNs)
            passNow();
    }

    // Time left before a pass is due; a millisecond when called from inside a
    // pass (none can run there).
    std::int64_t nsUntilPass() const override;
    // Runs the hook and a pass of the event loop when one is due.
    void passWhileWaiting() override;

    // Runs the hook and one pass of the event loop now, whether due or not
    // (nothing when called from inside a pass).
    void passNow();

    // `hook` runs just before each pass (the tree publishes its new rows there);
    // an empty function removes it.
    void setBeforePass(std::function<void()> hook) override { m_beforePass = std::move(hook); }
    // The longest gap allowed: InterruptibleGapNs when on, PlainGapNs when
    // off. A change counts from the end of the last pass.
    void setInterruptible(bool on) override;
    bool interruptible() const { return m_longestGapNs == InterruptibleGapNs; }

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

    // Sets when the next pass is due, counting from the end of the last one.
    void scheduleNext();

    std::unique_ptr<PumpClock> m_ownClock;
    const PumpClock *m_clock = nullptr;
    std::int64_t m_longestGapNs = InterruptibleGapNs;
    std::uint64_t m_calls = 0;
    std::int64_t m_dueNs = 0; // time at which a pass becomes due
    std::int64_t m_lastPassEndNs = 0;
    std::int64_t m_hookNs[2] = {0, 0}; // how long the last two hooks took
    std::int64_t m_maxGapNs = 0;
    std::int64_t m_passes = 0;
    bool m_inPass = false;
    std::function<void()> m_beforePass;
};

} // namespace vastrel::platform
