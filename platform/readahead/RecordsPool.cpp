#include "platform/readahead/RecordsPool.h"

#include <algorithm>
#include <new>

namespace vastrel::platform::readahead {

std::unique_ptr<char[]> RecordsPool::take(std::size_t size, std::size_t &capacity)
{
    const std::size_t steps = std::max<std::size_t>(1, (size + Step - 1) / Step);
    capacity = steps * Step;
    if (capacity <= Largest) {
        std::lock_guard lock(m_mutex);
        auto &free = m_free[steps - 1];
        if (!free.empty()) {
            std::unique_ptr<char[]> records = std::move(free.back());
            free.pop_back();
            m_bytes -= capacity;
            return records;
        }
    }
    return std::make_unique_for_overwrite<char[]>(capacity);
}

void RecordsPool::give(std::unique_ptr<char[]> &records, std::size_t capacity)
{
    if (!records || capacity > Largest)
        return;
    // The walk's thread gives room back: it never waits for a worker that
    // holds the lock (and may wait for a processor), it leaves the room.
    std::unique_lock lock(m_mutex, std::try_to_lock);
    if (!lock || m_bytes + capacity > m_most)
        return;
    try {
        m_free[capacity / Step - 1].push_back(std::move(records));
    } catch (const std::bad_alloc &) {
        return; // no memory to keep it: left (the walk's close never fails)
    }
    m_bytes += capacity;
}

void RecordsPool::clear()
{
    std::lock_guard lock(m_mutex);
    for (auto &free : m_free)
        std::vector<std::unique_ptr<char[]>>().swap(free);
    m_bytes = 0;
}

} // namespace vastrel::platform::readahead
