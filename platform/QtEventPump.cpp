#include "platform/QtEventPump.h"

#include <QCoreApplication>
#include <time.h>

namespace vastrel::platform {

namespace {
std::int64_t readClock(clockid_t id)
{
    timespec now{};
    ::clock_gettime(id, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}
} // namespace

class QtEventPump::SystemClock final : public PumpClock {
public:
    std::int64_t coarseNs() const override { return readClock(CLOCK_MONOTONIC_COARSE); }
    std::int64_t preciseNs() const override { return readClock(CLOCK_MONOTONIC); }
};

QtEventPump::QtEventPump(std::int64_t intervalNs)
    : m_ownClock(std::make_unique<SystemClock>()), m_clock(m_ownClock.get()),
      m_intervalNs(intervalNs)
{
    restartMeasure();
}

QtEventPump::QtEventPump(const PumpClock &clock, std::int64_t intervalNs)
    : m_clock(&clock), m_intervalNs(intervalNs)
{
    restartMeasure();
}

QtEventPump::~QtEventPump() = default;

void QtEventPump::passNow()
{
    if (m_inPass)
        return;
    m_inPass = true;
    struct Leave {
        QtEventPump *pump;
        ~Leave()
        {
            pump->m_lastPassEndNs = pump->m_clock->preciseNs();
            pump->m_dueNs = pump->m_clock->coarseNs() + pump->m_intervalNs;
            pump->m_inPass = false;
        }
    } leave{this};

    if (m_beforePass)
        m_beforePass();
    const std::int64_t start = m_clock->preciseNs();
    if (start - m_lastPassEndNs > m_maxGapNs)
        m_maxGapNs = start - m_lastPassEndNs;
    ++m_passes;
    QCoreApplication::processEvents();
}

void QtEventPump::restartMeasure()
{
    m_maxGapNs = 0;
    m_lastPassEndNs = m_clock->preciseNs();
    m_dueNs = m_clock->coarseNs() + m_intervalNs;
}

} // namespace vastrel::platform
