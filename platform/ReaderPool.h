#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace vastrel::platform {

// The reader threads of the directory listing, kept for the life of the
// listing rather than started for each walk: a walk offers its work, the free
// readers take it, and when the walk is over they come back free for the
// next. A reader stuck in a system call that does not return (a stalled
// filesystem) keeps its place and counts against the most; once its call
// returns it finishes its work (the walk is over by then) and is free again.
// So however many walks a stalled disk holds up, the process runs no more
// than `most` readers, and no reader is ever waited for: when the pool goes,
// its readers are told to end and end by themselves.
//
// Called from one thread, the walk's; the readers are the pool's own.
class ReaderPool {
public:
    // Starts a thread running `body`, as std::thread does (and throws
    // std::system_error, as it does, when the process may start no more).
    using StartThread = std::function<std::thread(std::function<void()> body)>;

    // At most `most` readers (at least 1), started through `start` (when
    // empty, as threads of a small stack, a reader needing little) with every
    // signal blocked, named `name` and `nice` below the priority of the thread
    // that starts them where that can be lowered. Every thread of the process
    // allocates from one heap from then on.
    ReaderPool(int most, StartThread start, std::string name, int nice);
    // Tells the readers to end; waits for none.
    ~ReaderPool();
    ReaderPool(const ReaderPool &) = delete;
    ReaderPool &operator=(const ReaderPool &) = delete;

    // Offers `work` to `count` readers, in place of what was offered before:
    // each reader that takes it runs it once, then is free again. The free
    // readers take it at once, and new ones are started for it while the pool
    // has fewer than its most; readers that come free later take what is left
    // of the offer, until withdraw(). How many took it or were started for it
    // now (0 when none is free and none can start).
    int offer(std::function<void()> work, int count);
    // No reader takes the work offered from now on; those running it go on.
    void withdraw();

    struct Counts {
        int readers = 0; // threads of the pool, stuck ones and starting ones included
        int free = 0;    // waiting for work
    };
    Counts counts() const;

private:
    struct Shared;
    // The body of a reader: runs the work offered, one offer at a time, until the pool ends.
    static void serve(const std::shared_ptr<Shared> &shared);

    std::shared_ptr<Shared> m_shared;
    StartThread m_start;
};

} // namespace vastrel::platform
