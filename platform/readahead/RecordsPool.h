#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace vastrel::platform::readahead {

// The room of listings the walk has let go, kept for the next listings the
// workers make: made by one thread and let go by another, the same memory
// would otherwise go back to the heap in pieces of every size among the
// walk's long-lived memory, and the heap grows while the walk goes on. Sizes are rounded up to a
// step, so that room let go fits the next listings of about its size; listings larger than the
// largest step are made and let go as they come. Safe from any thread.
class RecordsPool {
public:
    static constexpr std::size_t Step = 256;
    static constexpr std::size_t Largest = 16 * 1024;

    // Keeps at most `most` bytes of room.
    explicit RecordsPool(std::size_t most) : m_most(most) {}
    // Room for `size` bytes of records (at least one step), with the bytes
    // it holds in `capacity`.
    std::unique_ptr<char[]> take(std::size_t size, std::size_t &capacity);
    // Takes back room made by take() with that capacity; leaves it in
    // `records`, for the caller to let go of, when the pool is full or
    // another thread is using it.
    void give(std::unique_ptr<char[]> &records, std::size_t capacity);
    // Lets go of all the room kept, once the walk is over: a worker stuck in
    // a system call keeps the run, and with it the pool, long after.
    void clear();

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<char[]>> m_free[Largest / Step]; // by capacity, a step apart
    std::size_t m_bytes = 0;
    const std::size_t m_most;
};

} // namespace vastrel::platform::readahead
