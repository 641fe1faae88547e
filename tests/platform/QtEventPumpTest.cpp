// The real event pump, on a clock the tests move by hand.

#include "platform/QtEventPump.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>

using namespace vastrel::platform;

namespace {

class ManualClock final : public PumpClock {
public:
    std::int64_t now = 1'000'000'000;
    std::int64_t coarseNs() const override { return now; }
    std::int64_t preciseNs() const override { return now; }
};

constexpr std::int64_t Interval = QtEventPump::DefaultIntervalNs;

// Queues a call that marks `ran` at the next pass of the event loop.
void post(bool &ran)
{
    ran = false;
    QTimer::singleShot(0, QCoreApplication::instance(), [&ran] { ran = true; });
}

} // namespace

// Before the interval has passed no yield runs the event loop; once it has,
// one of the next few yields does, with the hook just before it.
TEST(QtEventPump, PassesOnlyWhenDue)
{
    ManualClock clock;
    QtEventPump pump(clock);
    bool ran = false;
    bool ranBeforeHook = true;
    int hooks = 0;
    pump.setBeforePass([&] {
        ++hooks;
        ranBeforeHook = ran;
    });
    post(ran);

    for (int i = 0; i < 1000; ++i)
        pump.yield();
    EXPECT_EQ(pump.passes(), 0);
    EXPECT_FALSE(ran);

    clock.now += Interval;
    for (int i = 0; i < QtEventPump::CheckEvery; ++i)
        pump.yield();
    EXPECT_EQ(pump.passes(), 1);
    EXPECT_EQ(hooks, 1);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(ranBeforeHook);

    // Due again only a full interval after that pass.
    clock.now += Interval - 1;
    for (int i = 0; i < 100; ++i)
        pump.yield();
    EXPECT_EQ(pump.passes(), 1);
    clock.now += 1;
    for (int i = 0; i < QtEventPump::CheckEvery; ++i)
        pump.yield();
    EXPECT_EQ(pump.passes(), 2);
    EXPECT_EQ(pump.calls(), 1000 + 100 + 2 * QtEventPump::CheckEvery);
}

// The longest gap runs from the end of one pass to the start of the next, the
// hook's time included; restartMeasure() starts afresh.
TEST(QtEventPump, MeasuresTheLongestGap)
{
    ManualClock clock;
    QtEventPump pump(clock);
    pump.setBeforePass([&] { clock.now += 2'000'000; });

    clock.now += 15'000'000;
    pump.passNow();
    clock.now += 9'000'000;
    pump.passNow();
    EXPECT_EQ(pump.maxGapNs(), 17'000'000);

    pump.restartMeasure();
    EXPECT_EQ(pump.maxGapNs(), 0);
    clock.now += 3'000'000;
    pump.passNow();
    EXPECT_EQ(pump.maxGapNs(), 5'000'000);
}

// An event handler that yields inside a pass starts no second pass.
TEST(QtEventPump, DoesNotNestPasses)
{
    ManualClock clock;
    QtEventPump pump(clock);
    int hooks = 0;
    pump.setBeforePass([&] { ++hooks; });
    QTimer::singleShot(0, QCoreApplication::instance(), [&] {
        clock.now += Interval;
        for (int i = 0; i < QtEventPump::CheckEvery; ++i)
            pump.yield();
        pump.passNow();
    });
    pump.passNow();
    EXPECT_EQ(hooks, 1);
    EXPECT_EQ(pump.passes(), 1);
}

// With the system's clocks a yield after the interval runs the event loop.
TEST(QtEventPump, RunsOnTheSystemClock)
{
    QtEventPump pump;
    bool ran = false;
    post(ran);
    std::this_thread::sleep_for(std::chrono::nanoseconds(Interval) + std::chrono::milliseconds(15));
    for (int i = 0; i < QtEventPump::CheckEvery; ++i)
        pump.yield();
    EXPECT_TRUE(ran);
    EXPECT_GE(pump.maxGapNs(), Interval);
}
