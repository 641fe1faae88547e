#include "platform/readahead/Doorbell.h"

#include <cerrno>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vastrel::platform::readahead {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
              std::atomic<std::uint32_t>::is_always_lock_free);

void Doorbell::ring()
{
    m_rings.fetch_add(1, std::memory_order_release);
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t *>(&m_rings), FUTEX_WAKE_PRIVATE, 1,
              nullptr, nullptr, 0);
}

bool Doorbell::wait(std::uint32_t seen, std::chrono::steady_clock::time_point deadline) const
{
    for (;;) {
        if (rings() != seen)
            return true;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return false;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timespec timeout{std::time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
        // Returns at once when the word is no longer `seen` (a ring came
        // first), on a ring, at the timeout, or on a signal: each looked at above.
        ::syscall(SYS_futex, reinterpret_cast<std::uint32_t *>(&m_rings), FUTEX_WAIT_PRIVATE, seen,
                  &timeout, nullptr, 0);
    }
}

} // namespace vastrel::platform::readahead
