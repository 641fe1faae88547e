#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace vastrel::platform::readahead {

// What wakes the walk when a listing it waits for arrives, waited on without
// the run's lock: a condition variable takes its lock back before the wait
// returns, however late, and the reader holding it may itself be waiting for
// a processor; the walk waits for the bell until its time is up, then tries
// for the lock as long as the time left allows. For one waiter.
class Doorbell {
public:
    // The rings so far: what wait() compares with.
    std::uint32_t rings() const { return m_rings.load(std::memory_order_acquire); }
    // Wakes the waiter; safe from any thread, with or without a lock.
    void ring();
    // Sleeps until the bell rings after `seen` (at once when it has) or
    // `deadline` passes; true when it rang.
    bool wait(std::uint32_t seen, std::chrono::steady_clock::time_point deadline) const;

private:
    // The word the kernel sleeps on (a futex).
    mutable std::atomic<std::uint32_t> m_rings{0};
};

} // namespace vastrel::platform::readahead
