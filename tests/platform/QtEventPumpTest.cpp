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
    std::int64_t nowNs() const override { return now; }
};

// The wait after a pass with a hook that takes no time.
constexpr std::int64_t Wait =
    QtEventPump::InterruptibleGapNs - QtEventPump::InterruptibleGapNs / QtEventPump::SlackShare;

// Queues a call that marks `ran` at the next pass of the event loop.
void post(bool &ran)
{
    ran = false;
    QTimer::singleShot(0, QCoreApplication::instance(), [&ran] { ran = true; });
}

} // namespace

// Before the wait is over no yield runs the event loop; once it is, one of the
// next few yields does, with the hook just before it.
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

    clock.now += Wait - 1;
    for (int i = 0; i < 1000; ++i)
        pump.yield();
    EXPECT_EQ(pump.passes(), 0);
    EXPECT_FALSE(ran);

    clock.now += 1;
    for (int i = 0; i < QtEventPump::CheckEvery; ++i)
        pump.yield();
    EXPECT_EQ(pump.passes(), 1);
    EXPECT_EQ(hooks, 1);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(ranBeforeHook);

    // Due again only a full wait after that pass.
    clock.now += Wait - 1;
    for (int i = 0; i < 100; ++i)
        pump.yield();
    EXPECT_EQ(pump.passes(), 1);
    clock.now += 1;
    for (int i = 0; i < QtEventPump::CheckEvery; ++i)
        pump.yield();
    EXPECT_EQ(pump.passes(), 2);
    EXPECT_EQ(pump.calls(), 1000 + 100 + 2 * QtEventPump::CheckEvery);
}

// A walk of small steps with a hook that takes 2 ms: the event loop runs
// within the longest gap each setting allows, and with Interruptible Search
// off it runs far less often.
TEST(QtEventPump, KeepsTheLongestGapOfEachSetting)
{
    struct Case {
        bool interruptible;
        std::int64_t longest;
        std::int64_t passesAtMost;
        std::int64_t passesAtLeast;
    };
    const Case cases[] = {
        {true, QtEventPump::InterruptibleGapNs, 400, 100},
        {false, QtEventPump::PlainGapNs, 30, 20},
    };
    for (const Case &c : cases) {
        ManualClock clock;
        QtEventPump pump(clock);
        pump.setBeforePass([&clock] { clock.now += 2'000'000; });
        pump.setInterruptible(c.interruptible);
        EXPECT_EQ(pump.interruptible(), c.interruptible);
        pump.passNow(); // the pump learns how long the hook takes
        pump.restartMeasure();
        const std::int64_t passesBefore = pump.passes();
        for (int step = 0; step < 10'000; ++step) { // a second of walking
            clock.now += 100'000;
            pump.yield();
        }
        EXPECT_LE(pump.maxGapNs(), c.longest) << c.interruptible;
        EXPECT_GT(pump.maxGapNs(), c.longest / 2) << c.interruptible;
        EXPECT_LE(pump.passes() - passesBefore, c.passesAtMost) << c.interruptible;
        EXPECT_GE(pump.passes() - passesBefore, c.passesAtLeast) << c.interruptible;
    }
}

// While the walk waits for the disk: the time left before a pass is due
// counts down with the clock, a pass runs (with its hook) only once it is
// due, and none of it counts as a yield. From inside a pass, where none can
// run, the wait is a millisecond.
TEST(QtEventPump, PassesWhileTheWalkWaitsOnlyWhenDue)
{
    ManualClock clock;
    QtEventPump pump(clock);
    int hooks = 0;
    pump.setBeforePass([&] { ++hooks; });
    EXPECT_EQ(pump.nsUntilPass(), Wait);
    clock.now += Wait - 3'000'000;
    EXPECT_EQ(pump.nsUntilPass(), 3'000'000);
    pump.passWhileWaiting();
    EXPECT_EQ(hooks, 0);
    EXPECT_EQ(pump.passes(), 0);

    clock.now += 5'000'000;
    EXPECT_EQ(pump.nsUntilPass(), 0);
    bool ran = false;
    post(ran);
    pump.passWhileWaiting();
    EXPECT_TRUE(ran);
    EXPECT_EQ(hooks, 1);
    EXPECT_EQ(pump.passes(), 1);
    EXPECT_EQ(pump.calls(), 0);
    EXPECT_EQ(pump.nsUntilPass(), Wait); // counted from the end of that pass

    std::int64_t fromInside = -1;
    QTimer::singleShot(0, QCoreApplication::instance(), [&] { fromInside = pump.nsUntilPass(); });
    pump.passNow();
    EXPECT_EQ(fromInside, 1'000'000);
}

// Switching the option during a walk counts from the end of the last pass.
TEST(QtEventPump, ASwitchTakesEffectAtOnce)
{
    ManualClock clock;
    QtEventPump pump(clock);
    pump.setInterruptible(false);
    clock.now += Wait;
    for (int i = 0; i < QtEventPump::CheckEvery; ++i)
        pump.yield();
    EXPECT_EQ(pump.passes(), 0);
    pump.setInterruptible(true);
    for (int i = 0; i < QtEventPump::CheckEvery; ++i)
        pump.yield();
    EXPECT_EQ(pump.passes(), 1);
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
        clock.now += Wait;
        for (int i = 0; i < QtEventPump::CheckEvery; ++i)
            pump.yield();
        pump.passNow();
    });
    pump.passNow();
    EXPECT_EQ(hooks, 1);
    EXPECT_EQ(pump.passes(), 1);
}

// With the system's clocks a yield after the longest gap runs the event loop.
TEST(QtEventPump, RunsOnTheSystemClock)
{
    QtEventPump pump;
    bool ran = false;
    post(ran);
    std::this_thread::sleep_for(std::chrono::nanoseconds(QtEventPump::InterruptibleGapNs));
    for (int i = 0; i < QtEventPump::CheckEvery; ++i)
        pump.yield();
    EXPECT_TRUE(ran);
    EXPECT_GE(pump.maxGapNs(), QtEventPump::InterruptibleGapNs);
}
