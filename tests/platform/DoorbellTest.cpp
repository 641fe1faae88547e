// The bell the walk waits on for a listing, without the run's lock: a ring
// before the wait or during it ends the wait, and without one the wait ends
// at its deadline.

#include "platform/readahead/Doorbell.h"

#include <gtest/gtest.h>
#include <thread>

using namespace vastrel::platform::readahead;
using Clock = std::chrono::steady_clock;

TEST(Doorbell, ARingBeforeOrDuringTheWaitEndsItAndNoneLetsItEndAtItsDeadline)
{
    Doorbell bell;
    // No ring: the wait ends at its deadline, one passed already or one to come.
    EXPECT_FALSE(bell.wait(bell.rings(), Clock::now()));
    EXPECT_FALSE(bell.wait(bell.rings(), Clock::now() + std::chrono::milliseconds(2)));

    // A ring after the count was seen, before the wait: it does not sleep.
    const std::uint32_t seen = bell.rings();
    bell.ring();
    EXPECT_NE(bell.rings(), seen);
    EXPECT_TRUE(bell.wait(seen, Clock::now() + std::chrono::hours(1)));

    // A ring from another thread while it sleeps: a lost ring would keep it
    // here for an hour.
    const std::uint32_t before = bell.rings();
    std::thread ringer([&bell] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        bell.ring();
    });
    EXPECT_TRUE(bell.wait(before, Clock::now() + std::chrono::hours(1)));
    ringer.join();
}
