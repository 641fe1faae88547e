#pragma once

// A reader at work on a run, for the readers' own files.

#include "platform/readahead/ReadBuffers.h"
#include "platform/readahead/Run.h"

#include <unistd.h>
#include <vector>

namespace vastrel::platform::readahead {

// A reader at work on a run: its buffers, and the wake-ups it owes.
struct Context {
    Context(Run &run, ReadBuffers &buffers)
        : run(run), dents(buffers.dents), closing(buffers.closing)
    {
    }

    Run &run;
    char *dents;
    std::vector<int> &closing;
    // Threads to wake once the lock is let go: woken under it, each would
    // only wait for the lock in its turn.
    int wakeWorkers = 0;
    bool wakeWalk = false;

    // Owes the walk a wake-up when what it waits for is there now. Under the lock.
    void checkWalk(const Lock &lock)
    {
        wakeWalk = wakeWalk || (run.awaited && run.worthWaking(*run.awaited, lock));
    }

    // Runs `statement`, a system call on the disk, unless the walk is over;
    // false when it was not run.
    template <class Statement> bool call(Statement &&statement)
    {
        if (!going())
            return false;
        statement();
        return true;
    }
    // Whether the walk goes on: looked at before each system call.
    bool going() const { return !run.cancelled.load(std::memory_order_relaxed); }
};

// Wakes the threads the worker owes a wake-up.
inline void wake(Context &c)
{
    for (; c.wakeWorkers > 0; --c.wakeWorkers)
        c.run.work.notify_one();
    if (c.wakeWalk) {
        c.wakeWalk = false;
        c.run.arrived.ring();
    }
}

// Lets the lock go, then wakes the threads owed a wake-up and closes the
// descriptors given up meanwhile (a close can wait for the disk as any call
// on it does, so none is made under the lock).
inline void unlock(Context &c, Lock &lock)
{
    c.closing.swap(c.run.closing);
    lock.unlock();
    wake(c);
    for (const int fd : c.closing)
        ::close(fd);
    c.run.held -= int(c.closing.size());
    if (!c.closing.empty())
        c.run.released.fetch_add(1);
    c.closing.clear();
}

} // namespace vastrel::platform::readahead
