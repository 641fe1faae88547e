/*
 * Runs passes of Qt's event loop on a schedule meant to keep the gap between passes under a limit.
 * passNow() runs the hook, records how long it took and the longest gap since the last pass ended,
 * then processes events. On leaving, it stamps the end time and reschedules. scheduleNext()
 * recomputes the due time from the last pass's end, as do setInterruptible() and restartMeasure().
 */
#include "platform/QtEventPump.h"

#include <QCoreApplication>
#include <algorithm>
#include <time.h>

namespace vastrel::platform {

class QtEventPump::SystemClock final : public PumpClock {
public:
    std::int64_t nowNs() const override
    {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }
};

QtEventPump::QtEventPump() : m_ownClock(std::make_unique<SystemClock>()), m_clock(m_ownClock.get())
{
    restartMeasure();
}

QtEventPump::QtEventPump(const PumpClock &clock) : m_clock(&clock)
{
    restartMeasure();
}

QtEventPump::~QtEventPump() = default;

void QtEventPump::passNow()
{
    if (m_inPass)
        return;
    m_inPass = true;
    // The guard stamps the end, reschedules and clears m_inPass even when the hook or an event
    // handler throws.
    struct Leave {
        QtEventPump *pump;
        ~Leave()
        {
            pump->m_lastPassEndNs = pump->m_clock->nowNs();
            pump->scheduleNext();
            pump->m_inPass = false;
        }
    } leave{this};

    const std::int64_t hookStart = m_clock->nowNs();
    if (m_beforePass)
        m_beforePass();
    const std::int64_t start = m_clock->nowNs();
    // Alternating slots by pass count keeps the durations of the two latest hooks.
    m_hookNs[m_passes % 2] = start - hookStart;
    if (start - m_lastPassEndNs > m_maxGapNs)
        m_maxGapNs = start - m_lastPassEndNs;
    ++m_passes;
    QCoreApplication::processEvents();
}

std::int64_t QtEventPump::nsUntilPass() const
{
    if (m_inPass)
        return 1'000'000;
    return std::max<std::int64_t>(0, m_dueNs - m_clock->nowNs());
}

void QtEventPump::passWhileWaiting()
{
    if (m_clock->nowNs() >= m_dueNs)
        passNow();
}

void QtEventPump::scheduleNext()
{
    // The next hook is likely to take about as long as the longer of the
    // last two (its time varies with the rows that arrived).
    const std::int64_t hook = std::max(m_hookNs[0], m_hookNs[1]);
    // Example: with the 10 ms limit, a 2.5 ms reserve and a 1 ms hook, the next pass is due 6.5 ms
    // after the last one ended; a hook over 7.5 ms makes it due at once.
    const std::int64_t wait = m_longestGapNs - m_longestGapNs / SlackShare - hook;
    m_dueNs = m_lastPassEndNs + std::max<std::int64_t>(0, wait);
}

void QtEventPump::setInterruptible(bool on)
{
    m_longestGapNs = on ? InterruptibleGapNs : PlainGapNs;
    scheduleNext();
}

void QtEventPump::restartMeasure()
{
    m_maxGapNs = 0;
    m_lastPassEndNs = m_clock->nowNs();
    scheduleNext();
}

} // namespace vastrel::platform
